// Little-endian words: 32-bit ones, the only integer format of B-TREE_FILE and POSTINGSFILE, and
// the 64-bit ones of DOCNAMES. Stored without alignment: each is one load or store of its bytes,
// swapped on a big-endian machine.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace ftindex::io {

inline uint32_t littleEndian(uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap32(v);
  return v;
}

inline uint64_t littleEndian(uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(v);
  return v;
}

inline int32_t get32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<int32_t>(littleEndian(v));
}

inline void put32(unsigned char* p, int32_t value) {
  const uint32_t v = littleEndian(static_cast<uint32_t>(value));
  std::memcpy(p, &v, sizeof v);
}

inline uint64_t get64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return littleEndian(v);
}

inline void put64(unsigned char* p, uint64_t value) {
  const uint64_t v = littleEndian(value);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace ftindex::io
