#include "util/crc32c.h"

#include <array>
#include <cstring>

namespace ftindex {
namespace {

constexpr uint32_t kReflectedPolynomial = 0x82F63B78;

// tables[0][b] is the CRC of the byte b alone; tables[k][b] that of b followed by k zero bytes,
// so eight bytes are folded in with eight lookups that do not depend on one another.
using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables() {
  Tables tables{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t crc = b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) ? kReflectedPolynomial : 0);
    tables[0][b] = crc;
  }
  for (size_t k = 1; k < 8; ++k)
    for (size_t b = 0; b < 256; ++b) tables[k][b] = (tables[k - 1][b] >> 8) ^ tables[0][tables[k - 1][b] & 0xff];
  return tables;
}

constexpr Tables kTables = makeTables();

uint32_t le32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

#if defined(__x86_64__)
// The instruction folds in eight bytes at a time, as the tables do, with the same reflected
// register, so the inversions before and after are the same too.
__attribute__((target("sse4.2"))) uint32_t crc32cExtendByInstruction(uint32_t crc, const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint64_t c = ~crc;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);  // little-endian, as the instruction takes it; any alignment
    c = __builtin_ia32_crc32di(c, word);
  }
  uint32_t tail = static_cast<uint32_t>(c);
  for (; n > 0; ++p, --n) tail = __builtin_ia32_crc32qi(tail, *p);
  return ~tail;
}

bool hasInstruction() {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}
#endif

}  // namespace

uint32_t crc32cExtend(uint32_t crc, const void* data, size_t n) {
#if defined(__x86_64__)
  if (hasInstruction()) return crc32cExtendByInstruction(crc, data, n);
#endif
  return crc32cExtendInSoftware(crc, data, n);
}

uint32_t crc32cExtendInSoftware(uint32_t crc, const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  uint32_t c = ~crc;
  for (; n >= 8; p += 8, n -= 8) {
    const uint32_t low = c ^ le32(p), high = le32(p + 4);
    c = kTables[7][low & 0xff] ^ kTables[6][(low >> 8) & 0xff] ^ kTables[5][(low >> 16) & 0xff] ^
        kTables[4][low >> 24] ^ kTables[3][high & 0xff] ^ kTables[2][(high >> 8) & 0xff] ^
        kTables[1][(high >> 16) & 0xff] ^ kTables[0][high >> 24];
  }
  for (; n > 0; ++p, --n) c = (c >> 8) ^ kTables[0][(c ^ *p) & 0xff];
  return ~c;
}

uint32_t crc32c(const void* data, size_t n) { return crc32cExtend(0, data, n); }

}  // namespace ftindex
