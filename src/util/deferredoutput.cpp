#include "util/deferredoutput.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "util/mappedfile.h"
#include "util/output.h"

namespace ftindex::io {
namespace {

// A copy that waits grows up to this and then a new piece starts, so that a piece's spare room,
// which the queue does not count, stays small.
constexpr size_t kCopyPieceBytes = 64 * 1024;

// The size of buffer that stdio gives a stream on a descriptor of `st` (that of the GNU C library:
// the block size, up to BUFSIZ).
size_t stdioBufferSize(const struct stat& st) {
  return st.st_blksize > 0 && st.st_blksize < BUFSIZ ? static_cast<size_t>(st.st_blksize) : BUFSIZ;
}

}  // namespace

DeferredOutput::DeferredOutput(std::FILE* out) : out_(out), stream_(out) {
  const int fd = ::fileno(out);
  struct stat st;
  if (live_ || fd < 0 || ::fstat(fd, &st) != 0) return;
  const Sink sink = S_ISFIFO(st.st_mode) ? Sink::Pipe : S_ISSOCK(st.st_mode) ? Sink::Socket : Sink::Direct;
  if (sink == Sink::Direct) return;
  std::FILE* stream = ::fopencookie(this, "w", cookie_io_functions_t{nullptr, &DeferredOutput::written, nullptr, nullptr});
  if (!stream) return;  // written as before, without a queue
  std::setvbuf(stream, nullptr, _IOFBF, stdioBufferSize(st));
  sink_ = sink;
  fd_ = fd;
  stream_ = stream;
  outHolds_ = ::__fpending(out) > 0;
  live_ = this;
}

DeferredOutput::~DeferredOutput() {
  if (stream_ == out_) return;
  handOver();
  std::fclose(stream_);
  live_ = nullptr;
}

bool DeferredOutput::sendWaiting() {
  if (outHolds_) return false;  // its bytes go first, and only stdio can write them
  while (!queue_.empty()) {
    const Piece& head = queue_.front();
    const std::string_view rest = head.bytes().substr(headSent_);
    const int64_t at = head.offset + static_cast<int64_t>(headSent_);
    const size_t sent = head.file ? sendMappedNow(*head.file, at, rest) : sendNow(rest);
    headSent_ += sent;
    if (sent < rest.size()) return false;
    held_ -= sizeof(Piece) + head.copy.size();
    queue_.pop_front();
    headSent_ = 0;
  }
  return true;
}

void DeferredOutput::writeOut() {
  if (!waiting()) return;
  for (const Piece& piece : queue_) {
    const size_t sent = &piece == &queue_.front() ? headSent_ : 0;
    const std::string_view bytes = piece.bytes().substr(sent);
    if (piece.file)
      writeMapped(out_, *piece.file, piece.offset + static_cast<int64_t>(sent), bytes);
    else
      std::fwrite(bytes.data(), 1, bytes.size(), out_);
  }
  queue_.clear();
  headSent_ = held_ = 0;
  outHolds_ = false;
  std::fflush(out_);
}

void DeferredOutput::handOver() {
  if (stream_ == out_ || handedOver_) return;
  writeOut();
  handedOver_ = true;
  std::fflush(stream_);
}

void DeferredOutput::putMapped(const MappedFile& file, int64_t offset, std::string_view bytes) {
  // While nothing waits, a short piece joins the stream's buffer, as it would join `out`'s.
  if (handedOver_ || (!waiting() && bytes.size() < kPassOnAtLeast)) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream_);
    return;
  }
  std::fflush(stream_);  // what was printed before it goes first
  const size_t sent = caughtUp() ? sendMappedNow(file, offset, bytes) : 0;
  if (sent < bytes.size()) queueMapped(file, offset + static_cast<int64_t>(sent), bytes.substr(sent));
}

ssize_t DeferredOutput::written(void* cookie, const char* data, size_t n) {
  static_cast<DeferredOutput*>(cookie)->take(std::string_view(data, n));
  return static_cast<ssize_t>(n);
}

void DeferredOutput::take(std::string_view bytes) {
  if (handedOver_) {
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
    return;
  }
  const size_t sent = caughtUp() ? sendNow(bytes) : 0;
  if (sent < bytes.size()) queueCopy(bytes.substr(sent));
}

void DeferredOutput::queueCopy(std::string_view bytes) {
  if (held_ + sizeof(Piece) + bytes.size() > kQueueBytes) {
    writeOut();
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
    std::fflush(out_);
    return;
  }
  if (queue_.empty() || queue_.back().file || queue_.back().copy.size() >= kCopyPieceBytes) {
    queue_.emplace_back();
    held_ += sizeof(Piece);
  }
  queue_.back().copy.append(bytes);
  held_ += bytes.size();
}

void DeferredOutput::queueMapped(const MappedFile& file, int64_t offset, std::string_view bytes) {
  if (!file.bytes(offset, bytes.size())) return queueCopy(bytes);  // not bytes the mapping gives
  if (held_ + sizeof(Piece) > kQueueBytes) {
    writeOut();
    writeMapped(out_, file, offset, bytes);
    std::fflush(out_);
    return;
  }
  queue_.push_back(Piece{{}, &file, offset, bytes.size()});
  held_ += sizeof(Piece);
}

std::string_view DeferredOutput::Piece::bytes() const {
  return file ? std::string_view(reinterpret_cast<const char*>(file->bytes(offset, length)), length) : copy;
}

// errno is left as it was: a write that fails here leaves its bytes to wait, and the write
// through `out` that meets the failure again sets the errno that `out` keeps.
size_t DeferredOutput::sendNow(std::string_view bytes) {
  const int errnoBefore = errno;
  size_t sent = 0;
  while (sent < bytes.size()) {
    const char* from = bytes.data() + sent;
    const size_t left = bytes.size() - sent;
    const ssize_t n = sink_ == Sink::Socket ? ::send(fd_, from, left, MSG_DONTWAIT) : writeToPipe(from, left);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  errno = errnoBefore;
  return sent;
}

// A write flagged RWF_NOWAIT takes what the pipe has room for, in one call, where the system takes
// the flag for pipes (recent Linux); elsewhere, a write of at most PIPE_BUF bytes into a pipe that
// has room for them takes them all, which poll tells.
ssize_t DeferredOutput::writeToPipe(const char* from, size_t n) {
#if defined(RWF_NOWAIT)
  if (nowaitTaken_) {
    iovec piece{const_cast<char*>(from), n};
    const ssize_t written = ::pwritev2(fd_, &piece, 1, -1, RWF_NOWAIT);
    if (written >= 0 || (errno != EOPNOTSUPP && errno != EINVAL && errno != ENOSYS)) return written;
    nowaitTaken_ = false;
  }
#endif
  return pipeTakes() ? ::write(fd_, from, std::min<size_t>(n, PIPE_BUF)) : 0;
}

// Into a pipe, splice moves the file's pages without a copy, and as much as the pipe has room for
// in one call, as sendfile does when nothing waits.
size_t DeferredOutput::sendMappedNow(const MappedFile& file, int64_t at, std::string_view bytes) {
  if (sink_ != Sink::Pipe) return sendNow(bytes);
  const int errnoBefore = errno;
  loff_t offset = at;
  size_t sent = 0;
  ssize_t n = 0;
  while (sent < bytes.size() &&
         (n = ::splice(file.descriptor(), &offset, fd_, nullptr, bytes.size() - sent, SPLICE_F_NONBLOCK)) > 0)
    sent += static_cast<size_t>(n);
  // A file that can't be spliced from goes as its bytes.
  const bool refused = n < 0 && errno != EAGAIN;
  errno = errnoBefore;
  return refused ? sent + sendNow(bytes.substr(sent)) : sent;
}

bool DeferredOutput::pipeTakes() const {
  // A pipe without a reader says POLLERR: the write then fails at once, as it would have anyway.
  pollfd ready{fd_, POLLOUT, 0};
  return ::poll(&ready, 1, 0) == 1 && (ready.revents & (POLLOUT | POLLERR)) != 0;
}

}  // namespace ftindex::io
