#include "io/bytestream.h"

namespace ftindex::io {

ByteStream::ByteStream(const File& file, int64_t offset)
    : file_(&file), buf_(kChunk), data_(buf_.data()), base_(offset) {}

ByteStream::ByteStream(const unsigned char* data, size_t size)
    : file_(nullptr), data_(data), base_(0), end_(size) {}

bool ByteStream::refill() {
  if (!file_) return false;
  // Keep the last byte so that unget() after a refill still steps back onto it.
  int64_t next = tell();
  size_t keep = end_ > 0 ? 1 : 0;
  if (keep) buf_[0] = buf_[end_ - 1];
  size_t n = file_->readAt(next, buf_.data() + keep, buf_.size() - keep);
  base_ = next - static_cast<int64_t>(keep);
  pos_ = keep;
  end_ = keep + n;
  return n > 0;
}

}  // namespace ftindex::io
