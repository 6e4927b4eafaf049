// 32-bit words of a database file read and written in place, for tests that inspect a file or
// damage it on purpose.
#pragma once

#include <cstdint>

#include "util/mappedfile.h"
#include "util/le.h"

namespace ftindex::testing {

inline int32_t word32(const io::MappedFile& file, int64_t offset) {
  unsigned char b[4] = {};
  file.readAt(offset, b, 4);
  return io::get32(b);
}

inline void putWord32(io::MappedFile& file, int64_t offset, int32_t value) {
  unsigned char b[4];
  io::put32(b, value);
  file.writeAt(offset, b, 4);
}

}  // namespace ftindex::testing
