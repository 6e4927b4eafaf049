// A word's bytes read as numbers, eight at a time and never past its last byte: the form in which
// the common-word test and the document word set compare and hash words without a loop over
// their bytes. Little-endian whatever the machine: byte k of a chunk is bits 8k to 8k+7.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/le.h"

namespace ftindex {

inline constexpr size_t kChunk = 8;

// The `n` bytes at `p` (n < kChunk) as the low bytes of a number whose others are zeros: two loads
// that overlap where n is not a power of two, since the bytes they both read are the same.
inline uint64_t shortChunk(const char* p, size_t n) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(p);
  if (n >= 4) return uint64_t(uint32_t(io::get32(bytes))) | uint64_t(uint32_t(io::get32(bytes + n - 4))) << (8 * (n - 4));
  if (n == 0) return 0;
  return uint64_t(bytes[0]) | uint64_t(bytes[n / 2]) << (8 * (n / 2)) | uint64_t(bytes[n - 1]) << (8 * (n - 1));
}

// The bytes of `word` from `k` on, at most kChunk of them, as one number; lower-cased when
// kLowerCase, by setting bit 5 of each (which lower-cases a letter and leaves a lower-case one).
template <bool kLowerCase>
inline uint64_t chunkAt(std::string_view word, size_t k) {
  const size_t n = std::min(kChunk, word.size() - k);
  const uint64_t chunk = n == kChunk ? io::get64(reinterpret_cast<const unsigned char*>(word.data() + k))
                                     : shortChunk(word.data() + k, n);
  if (!kLowerCase || n == 0) return chunk;
  return chunk | 0x2020202020202020ull >> (8 * (kChunk - n));
}

}  // namespace ftindex
