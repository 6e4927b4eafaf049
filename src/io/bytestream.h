// A sequential byte reader over a File, starting at a given offset, or over bytes in memory,
// with one byte of push-back. It reads a file in large chunks so that scanning a document costs a
// few system calls, not one per byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/file.h"

namespace ftindex::io {

class ByteStream {
 public:
  static constexpr size_t kChunk = 64 * 1024;

  ByteStream(const File& file, int64_t offset);

  // Over the `size` bytes at `data`, which must outlive the stream; tell() counts from `data`.
  ByteStream(const unsigned char* data, size_t size);

  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // The next byte (0..255), or -1 at the end of the file.
  int get() {
    if (pos_ == end_ && !refill()) return -1;
    return data_[pos_++];
  }

  // Steps back over the byte that get() returned last.
  void unget() { --pos_; }

  // Passes over the bytes from the next one on for which `skip` holds; the stream is left at the
  // first one for which it does not, or at the end.
  template <typename Pred>
  void skipWhile(Pred skip) {
    do {
      size_t at = pos_;
      while (at < end_ && skip(data_[at])) ++at;
      pos_ = at;
    } while (pos_ == end_ && refill());
  }

  // Appends to `out` the bytes from the next one on for which `take` holds; the stream is left at
  // the first one for which it does not, or at the end.
  template <typename Pred>
  void appendWhile(std::string& out, Pred take) {
    do {
      size_t at = pos_;
      while (at < end_ && take(data_[at])) ++at;
      out.append(reinterpret_cast<const char*>(data_) + pos_, at - pos_);
      pos_ = at;
    } while (pos_ == end_ && refill());
  }

  // Offset in the file of the byte that get() returns next.
  int64_t tell() const { return base_ + static_cast<int64_t>(pos_); }

 private:
  bool refill();

  const File* file_;  // null over bytes in memory
  std::vector<unsigned char> buf_;
  const unsigned char* data_;  // buf_, or the bytes in memory
  int64_t base_;  // file offset of data_[0]
  size_t pos_ = 0;
  size_t end_ = 0;
};

}  // namespace ftindex::io
