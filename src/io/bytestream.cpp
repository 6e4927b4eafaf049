#include "io/bytestream.h"

namespace ftindex::io {

ByteStream::ByteStream(const File& file, int64_t offset)
    : file_(file), buf_(kChunk), base_(offset) {}

bool ByteStream::refill() {
  // Keep the last byte so that unget() after a refill still steps back onto it.
  int64_t next = tell();
  size_t keep = end_ > 0 ? 1 : 0;
  if (keep) buf_[0] = buf_[end_ - 1];
  size_t n = file_.readAt(next, buf_.data() + keep, buf_.size() - keep);
  base_ = next - static_cast<int64_t>(keep);
  pos_ = keep;
  end_ = keep + n;
  return n > 0;
}

}  // namespace ftindex::io
