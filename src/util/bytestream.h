// A sequential byte reader over bytes in memory (a document where it lies in a mapped file, or a
// buffer), with one byte of push-back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "util/mappedfile.h"

namespace ftindex::io {

class ByteStream {
 public:
  // Over the `size` bytes at `data`, which must outlive the stream; tell() counts from `data`.
  ByteStream(const unsigned char* data, size_t size) : data_(data), end_(size) {}

  // Over the bytes of `file` from `offset` (within the file) to its end; tell() counts from the
  // start of the file.
  ByteStream(const MappedFile& file, int64_t offset)
      : data_(file.bytes(offset, static_cast<size_t>(file.size() - offset))),
        base_(offset),
        end_(static_cast<size_t>(file.size() - offset)) {}

  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // The next byte (0..255), or -1 at the end.
  int get() { return pos_ == end_ ? -1 : data_[pos_++]; }

  // Steps back over the byte that get() returned last.
  void unget() { --pos_; }

  // Passes over the bytes from the next one on for which `skip` holds; the stream is left at the
  // first one for which it does not, or at the end.
  template <typename Pred>
  void skipWhile(Pred skip) {
    while (pos_ < end_ && skip(data_[pos_])) ++pos_;
  }

  // The bytes from the next one on for which `take` holds, where they lie; the stream is left at
  // the first one for which it does not, or at the end.
  template <typename Pred>
  std::string_view takeWhile(Pred take) {
    const size_t from = pos_;
    while (pos_ < end_ && take(data_[pos_])) ++pos_;
    return std::string_view(reinterpret_cast<const char*>(data_) + from, pos_ - from);
  }

  // Offset of the byte that get() returns next.
  int64_t tell() const { return base_ + static_cast<int64_t>(pos_); }

 private:
  const unsigned char* data_;
  int64_t base_ = 0;  // offset of data_[0]
  size_t pos_ = 0;
  size_t end_;
};

}  // namespace ftindex::io
