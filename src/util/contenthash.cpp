/*
 * Reduces a block of bytes to 64 bits in three stages: whole 32-byte stripes go through four
 * independent lanes that are then merged, the remaining bytes are folded in by steps of 8, 4 and
 * 1, and a last round of shifts and multiplications mixes the bits. The arithmetic is unsigned and
 * wraps modulo 2^64, which the result depends on.
 */
#include "util/contenthash.h"

namespace ftindex {
namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ULL;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ULL;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ULL;

uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Built byte by byte, so the value is the same whatever the host's byte order, and p needs no
// alignment.
uint64_t le64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

uint64_t le32(const unsigned char* p) {
  return uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 24;
}

uint64_t mixLane(uint64_t lane, uint64_t word) { return rotl(lane + word * kPrime2, 31) * kPrime1; }

uint64_t mergeLane(uint64_t acc, uint64_t lane) { return (acc ^ mixLane(0, lane)) * kPrime1 + kPrime4; }

}  // namespace

uint64_t contentHash(const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const unsigned char* const end = p + n;
  uint64_t h;
  if (n >= 32) {
    uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    for (; end - p >= 32; p += 32)
      for (int k = 0; k < 4; ++k) lanes[k] = mixLane(lanes[k], le64(p + 8 * k));
    h = rotl(lanes[0], 1) + rotl(lanes[1], 7) + rotl(lanes[2], 12) + rotl(lanes[3], 18);
    for (uint64_t lane : lanes) h = mergeLane(h, lane);
  } else {
    h = kPrime5;
  }
  h += n;
  // Of 45 bytes, one stripe leaves 13: one step of 8, one of 4 and one of 1.
  for (; end - p >= 8; p += 8) h = rotl(h ^ mixLane(0, le64(p)), 27) * kPrime1 + kPrime4;
  if (end - p >= 4) {
    h = rotl(h ^ (le32(p) * kPrime1), 23) * kPrime2 + kPrime3;
    p += 4;
  }
  for (; p < end; ++p) h = rotl(h ^ (*p * kPrime5), 11) * kPrime1;
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

}  // namespace ftindex
