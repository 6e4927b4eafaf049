#include "util/deferredoutput.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/tempdir.h"
#include "util/mappedfile.h"
#include "util/output.h"

namespace ftindex::io {
namespace {

std::string patterned(size_t n, int step) {
  std::string text(n, ' ');
  for (size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('a' + k * step % 26);
  return text;
}

// Reads descriptor `fd` to its end on a thread of its own, once it is let go: by go(), or by
// itself after 10 s, so that a writer that waits for it is not left waiting for ever (which
// wentByItself() then tells).
class Reader {
 public:
  explicit Reader(int fd) : thread_([this, fd] { run(fd); }) {}
  ~Reader() {
    go();
    if (thread_.joinable()) thread_.join();
  }

  void go() {
    const std::lock_guard<std::mutex> hold(mutex_);
    let_ = true;
    letGo_.notify_one();
  }

  // What it read, once the writer has closed its end.
  std::string all() {
    go();
    thread_.join();
    thread_ = std::thread();
    return got_;
  }

  bool wentByItself() const { return byItself_; }

 private:
  void run(int fd) {
    {
      std::unique_lock<std::mutex> hold(mutex_);
      byItself_ = !letGo_.wait_for(hold, std::chrono::seconds(10), [this] { return let_; });
    }
    char chunk[65536];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) got_.append(chunk, static_cast<size_t>(n));
    ::close(fd);
  }

  std::mutex mutex_;
  std::condition_variable letGo_;
  bool let_ = false;
  std::atomic<bool> byItself_ = false;
  std::string got_;
  std::thread thread_;
};

enum class Sink { File, Pipe, Socket };

// A stream into `sink`, and the descriptor its bytes come out of (none for a file, file "out" of
// `dir`).
struct Destination {
  std::FILE* out;
  int in;
};

Destination destination(Sink sink, const testing::TempDir& dir) {
  int ends[2] = {-1, -1};
  if (sink == Sink::File) return {std::fopen(dir.file("out").c_str(), "w"), -1};
  const int made = sink == Sink::Pipe ? ::pipe(ends) : ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
  EXPECT_EQ(made, 0);
  return {::fdopen(ends[1], "w"), ends[0]};
}

// What a run of prints through a DeferredOutput gave.
struct Printed {
  std::string bytes;        // what came out
  bool waited = false;      // printing waited for the reader
  bool queued = false;      // something waited in the queue when the printing was done
  bool writtenOut = false;  // nothing waited after writeOut
};

class DeferredOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("text", text);
    file = MappedFile(*File::open(dir.file("text"), File::Mode::ReadOnly), MappedFile::Access::Read);
  }

  // Writes the `n` bytes of the file at `offset`, from the mapping, to `stream`.
  void writePiece(std::FILE* stream, size_t offset, size_t n) const {
    writeMapped(stream, file, static_cast<int64_t>(offset),
                std::string_view(reinterpret_cast<const char*>(file.bytes(static_cast<int64_t>(offset), n)), n));
  }

  // Prints a formatted line, a long copy, and the pieces of the mapping, into `sink`, which nobody
  // reads while they are printed (far more than a pipe or a socket holds), after "head\n" that
  // its stream holds unwritten or has written. The copy meets a pipe with room for part of it,
  // the pieces a full one.
  Printed printAll(Sink sink, bool headWritten) const {
    const Destination to = destination(sink, dir);
    std::fputs("head\n", to.out);
    if (headWritten) std::fflush(to.out);
    std::optional<Reader> reader;
    if (sink != Sink::File) reader.emplace(to.in);
    Printed printed;
    {
      DeferredOutput deferred(to.out);
      std::FILE* stream = deferred.stream();
      std::fprintf(stream, "%s:%d\n", "key", 7);
      std::fwrite(copy.data(), 1, copy.size(), stream);
      for (auto [offset, n] : kPieces) {
        writePiece(stream, offset, n);
        std::fputc('|', stream);
      }
      std::fputs("end\n", stream);
      printed.queued = deferred.waiting();
      if (reader) reader->go();
      deferred.writeOut();
      printed.writtenOut = !deferred.waiting();
    }
    std::fclose(to.out);
    printed.bytes = reader ? reader->all() : dir.read("out");
    printed.waited = reader && reader->wentByItself();
    return printed;
  }

  // What printAll prints.
  std::string allPrinted() const {
    std::string expected = "head\nkey:7\n" + copy;
    for (auto [offset, n] : kPieces) expected += text.substr(offset, n) + "|";
    return expected + "end\n";
  }

  static constexpr std::pair<size_t, size_t> kPieces[] = {{1, 100}, {5, 65535}, {2, 65536}, {9, 299000}, {0, 0}, {3, 10}};
  testing::TempDir dir;
  const std::string text = patterned(300000, 7);
  const std::string copy = patterned(1 << 20, 3);
  MappedFile file;
};

// Everything printed comes out as through `out` itself, after what `out` held, into a pipe or a
// socket that nobody reads while it is printed, as into a file.
TEST_F(DeferredOutputTest, NothingWaitsForTheReaderAndAllComesOutInOrder) {
  for (Sink sink : {Sink::File, Sink::Pipe, Sink::Socket})
    for (bool headWritten : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(sink)) + (headWritten ? ", head written" : ", head held"));
      const Printed printed = printAll(sink, headWritten);
      EXPECT_EQ(printed.bytes, allPrinted());
      EXPECT_FALSE(printed.waited) << "the printing waited for the reader";
      EXPECT_EQ(printed.queued, sink != Sink::File);
      EXPECT_TRUE(printed.writtenOut);
    }
}

// Where the system refuses RWF_NOWAIT for pipes (older kernels; here a filter refuses the call,
// in a child), writes of PIPE_BUF bytes into a pipe that has room for them take over.
TEST_F(DeferredOutputTest, WhereThePipeRefusesWritesThatDontWaitPollTakesOver) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sock_filter refuse[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pwritev2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(refuse)), refuse};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
      ::_exit(2);
    const Printed printed = printAll(Sink::Pipe, true);
    ::_exit(printed.bytes == allPrinted() && !printed.waited && printed.queued && printed.writtenOut ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the output is not as printed, 2: no filter";
}

// A long piece of a file goes as far as the pipe takes it at once, and the rest, and a piece
// after it while that waits (here read into memory, as most documents are), wait as references to
// their place in the file, not copies: they are read from the file when they go, so that the
// queue holds no more of the documents it prints than a reference each. (What went at once went
// as the file's pages, which the pipe shares with it.)
TEST_F(DeferredOutputTest, APieceOfAMappingGoesAsFarAsThePipeTakesItAndTheRestWaitsAsAReference) {
  const Destination to = destination(Sink::Pipe, dir);
  Reader reader(to.in);
  {
    DeferredOutput deferred(to.out);
    writePiece(deferred.stream(), 1000, 100000);  // more than the pipe holds
    int atOnce = 0;
    EXPECT_EQ(::ioctl(to.in, FIONREAD, &atOnce), 0);
    EXPECT_GT(atOnce, 0);
    const std::string read = text.substr(0, 100);
    writeMapped(deferred.stream(), file, 0, read);
    EXPECT_TRUE(deferred.waiting());
    const std::string changed(200000, 'Z');
    const int writable = ::open(dir.file("text").c_str(), O_WRONLY);
    EXPECT_EQ(::pwrite(writable, changed.data(), changed.size(), 0), static_cast<ssize_t>(changed.size()));
    ::close(writable);
    reader.go();
  }
  std::fclose(to.out);
  EXPECT_EQ(reader.all(), std::string(100100, 'Z'));
  EXPECT_FALSE(reader.wentByItself()) << "the printing waited for the reader";
}

// Reads what descriptor `fd` holds, up to `n` bytes, into `got`, without waiting for more.
void readWhatIsThere(int fd, size_t n, std::string& got) {
  pollfd ready{fd, POLLIN, 0};
  if (::poll(&ready, 1, 0) != 1) return;
  std::string chunk(n, '\0');
  const ssize_t read = ::read(fd, chunk.data(), n);
  if (read > 0) got.append(chunk, 0, static_cast<size_t>(read));
}

// What waits goes out as the reader takes it, at the stream's later writes, before writeOut.
TEST_F(DeferredOutputTest, WhatWaitsGoesOutAsTheReaderTakesIt) {
  const Destination to = destination(Sink::Pipe, dir);
  std::string expected = copy.substr(0, 200000), got;
  {
    DeferredOutput deferred(to.out);
    std::fwrite(expected.data(), 1, expected.size(), deferred.stream());
    for (int k = 0; k < 30; ++k) {
      readWhatIsThere(to.in, 10000, got);
      const std::string line = "line " + std::to_string(k) + "\n";
      std::fputs(line.c_str(), deferred.stream());
      std::fflush(deferred.stream());
      expected += line;
    }
    EXPECT_GT(got.size(), 100000u);  // more than the pipe held before the reader began
    Reader rest(::dup(to.in));
    rest.go();
    deferred.writeOut();
    std::fclose(to.out);
    got += rest.all();
  }
  ::close(to.in);
  EXPECT_EQ(got, expected);
}

// A reader gone (with SIGPIPE ignored) fails `out` as a write to it would: its error flag, and
// EPIPE in errno at its next write.
TEST_F(DeferredOutputTest, AReaderGoneFailsOut) {
  const auto before = ::signal(SIGPIPE, SIG_IGN);
  for (Sink sink : {Sink::Pipe, Sink::Socket}) {
    SCOPED_TRACE(static_cast<int>(sink));
    const Destination to = destination(sink, dir);
    ::close(to.in);
    {
      DeferredOutput deferred(to.out);
      std::fputs(text.c_str(), deferred.stream());
      writePiece(deferred.stream(), 0, 100000);
      std::fputs("tail\n", deferred.stream());
    }
    errno = 0;
    EXPECT_NE(std::fflush(to.out), 0);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_NE(std::ferror(to.out), 0);
    std::fclose(to.out);
  }
  ::signal(SIGPIPE, before);
}

// At the end, what the stream's buffer holds goes into `out`'s, unwritten, where it would be had
// it been printed to `out`: a message printed elsewhere meanwhile (on the error stream) still
// comes before it.
TEST_F(DeferredOutputTest, HandsWhatItsBufferHoldsToOut) {
  const Destination to = destination(Sink::Pipe, dir);
  std::fputs("head\n", to.out);
  {
    DeferredOutput deferred(to.out);
    std::fputs("abc", deferred.stream());
    deferred.handOver();
    int unread = -1;
    EXPECT_EQ(::ioctl(to.in, FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 5);  // "head\n", which went before the stream's bytes
    EXPECT_EQ(::__fpending(to.out), 3u);
  }
  std::fclose(to.out);
  Reader reader(to.in);
  EXPECT_EQ(reader.all(), "head\nabc");
}

// The state of thread `tid` of this process, as the system shows it: 'S' while it waits in a
// system call, such as a write into a full pipe.
char threadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() ? line[name + 2] : '?';
}

// The queue holds at most kQueueBytes: printing more into a pipe nobody reads waits for the
// reader, who then gets everything in order.
TEST_F(DeferredOutputTest, BeyondItsBoundThePrintingWaitsForTheReader) {
  const Destination to = destination(Sink::Pipe, dir);
  const pid_t writer = static_cast<pid_t>(::syscall(SYS_gettid));
  std::atomic<bool> printing = false, printed = false;
  bool waited = false;
  Reader reader(to.in);
  std::thread watcher([&] {
    while (!printing) std::this_thread::yield();
    while (!printed && threadState(writer) != 'S') std::this_thread::yield();
    waited = !printed;
    reader.go();
  });
  const std::string line = patterned(1000, 11) + "\n";
  const size_t lines = 2 * kQueueBytes / line.size() + 100;
  {
    DeferredOutput deferred(to.out);
    printing = true;
    for (size_t k = 0; k < lines; ++k) std::fputs(line.c_str(), deferred.stream());
    printed = true;
  }
  watcher.join();
  std::fclose(to.out);
  const std::string got = reader.all();
  EXPECT_TRUE(waited) << "the queue held everything";
  ASSERT_EQ(got.size(), lines * line.size());
  for (size_t k = 0; k < lines; ++k)
    if (got.compare(k * line.size(), line.size(), line) != 0) FAIL() << "line " << k << " is not as printed";
}

}  // namespace
}  // namespace ftindex::io
