// A stream over a program's output that never waits for its reader, for a program that must not
// wait while it holds what others wait for (the console, its database's lock).
//
// Into a pipe or a socket, a write waits while the reader is behind. Through stream(), what the
// descriptor takes at once goes at once, and the rest waits in a queue of the stream's own: it goes
// out as the descriptor takes it at later writes (caughtUp), and all of it at writeOut(), which
// waits as long as it takes, at a time the program chooses. The bytes come out exactly as through
// `out` itself, in the same order, after what `out` held, and the stream's buffer is as large as
// stdio would give `out`. What waits goes through `out` at writeOut, so that a failure of the
// descriptor (a reader gone, with SIGPIPE ignored) is kept in `out`, its error flag and errno, as
// for any write to it; a write that fails at once leaves its bytes to wait, and to fail there.
//
// The queue holds what the program printed as a copy, but a long piece of a mapped file given to
// writeMapped (util/output.h), or any piece of one while output waits, as a reference to its
// place in the file, from which it goes (read into memory or not when it was given): the program
// makes sure that those bytes of the file neither change nor go before writeOut, and that the
// file stays open. The queue takes at most kQueueBytes of memory (its copies and a few dozen bytes
// for each piece); what it can't take goes out at once with everything waiting before it, waiting
// as long as that takes.
//
// Into anything else (a file, /dev/null, a terminal, a stream in memory), stream() is `out`
// itself and nothing ever waits in the queue: a file never waits, and a terminal's readiness does
// not tell how much a write may give it without waiting.
//
// A program has one at a time (one standard output): while one lives, writeMapped finds it by its
// stream.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

namespace ftindex::io {

class MappedFile;

// The most memory a queue takes before what it can't take goes out at once.
inline constexpr size_t kQueueBytes = 16 * 1024 * 1024;

class DeferredOutput {
 public:
  // A stream over `out`, which the program prints to through stream() only from now on.
  explicit DeferredOutput(std::FILE* out);
  // Hands over (handOver) and closes the stream.
  ~DeferredOutput();
  DeferredOutput(const DeferredOutput&) = delete;
  DeferredOutput& operator=(const DeferredOutput&) = delete;

  std::FILE* stream() const { return stream_; }

  // True when printed bytes wait for the descriptor (those in the stream's buffer don't count:
  // they go when it is flushed, without waiting).
  bool waiting() const { return outHolds_ || !queue_.empty(); }

  // Writes what waits as far as the descriptor takes it without waiting; true when nothing waits.
  bool caughtUp() { return !waiting() || sendWaiting(); }

  // Writes out everything that waits, through `out`, waiting as long as it takes.
  void writeOut();

  // The end of the stream's use: everything that waits is written out, and what the stream's
  // buffer holds goes into `out`'s buffer, where it would be had the program printed to `out`
  // itself: it comes out when `out` is flushed or closed, after anything printed to `out` now.
  void handOver();

  // Puts `bytes`, those of `file` at `offset`, after what the stream holds, as one fwrite of them
  // would (writeMapped).
  void putMapped(const MappedFile& file, int64_t offset, std::string_view bytes);

  // The live DeferredOutput whose stream is `stream`, if any.
  static DeferredOutput* behind(std::FILE* stream) { return live_ && live_->stream_ == stream ? live_ : nullptr; }

 private:
  enum class Sink { Direct, Pipe, Socket };

  // A piece of what waits: a copy of printed bytes, or the `length` bytes of `file` at `offset`,
  // which lie in its mapping.
  struct Piece {
    std::string copy;
    const MappedFile* file = nullptr;
    int64_t offset = 0;
    size_t length = 0;
    std::string_view bytes() const;
  };

  static inline DeferredOutput* live_ = nullptr;  // the one that lives, if any

  // caughtUp() of a stream where something waits.
  bool sendWaiting();
  // The stream's writer, which stdio gives each buffer it flushes.
  static ssize_t written(void* cookie, const char* data, size_t n);
  void take(std::string_view bytes);
  void queueCopy(std::string_view bytes);
  void queueMapped(const MappedFile& file, int64_t offset, std::string_view bytes);
  // How many of `bytes` (at their start) the descriptor takes without waiting.
  size_t sendNow(std::string_view bytes);
  size_t sendMappedNow(const MappedFile& file, int64_t offset, std::string_view bytes);
  // One write of what the pipe takes of `n` bytes at `from` without waiting, as write returns.
  ssize_t writeToPipe(const char* from, size_t n);
  // True when a write of PIPE_BUF bytes into the pipe would not wait.
  bool pipeTakes() const;

  std::FILE* out_;
  std::FILE* stream_;
  Sink sink_ = Sink::Direct;
  int fd_ = -1;
  bool nowaitTaken_ = true;  // the system has not refused RWF_NOWAIT for the pipe
  bool outHolds_ = false;    // `out` held printed bytes when the stream took over, not yet written
  bool handedOver_ = false;  // what the stream's buffer gives goes into `out`'s buffer
  std::deque<Piece> queue_;
  size_t headSent_ = 0;  // bytes of the first piece already written
  size_t held_ = 0;      // memory the queue takes, as kQueueBytes counts it
};

}  // namespace ftindex::io
