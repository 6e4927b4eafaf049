// A sequential byte reader over a File, starting at a given offset, with one byte of push-back.
// It reads the file in large chunks so that scanning a document costs a few system calls, not one
// per byte.
#pragma once

#include <cstdint>
#include <vector>

#include "io/file.h"

namespace ftindex::io {

class ByteStream {
 public:
  static constexpr size_t kChunk = 64 * 1024;

  ByteStream(const File& file, int64_t offset);

  // The next byte (0..255), or -1 at the end of the file.
  int get() {
    if (pos_ == end_ && !refill()) return -1;
    return buf_[pos_++];
  }

  // Steps back over the byte that get() returned last.
  void unget() { --pos_; }

  // Offset in the file of the byte that get() returns next.
  int64_t tell() const { return base_ + static_cast<int64_t>(pos_); }

 private:
  bool refill();

  const File& file_;
  std::vector<unsigned char> buf_;
  int64_t base_;  // file offset of buf_[0]
  size_t pos_ = 0;
  size_t end_ = 0;
};

}  // namespace ftindex::io
