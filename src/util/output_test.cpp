#include "util/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "support/tempdir.h"
#include "util/mappedfile.h"

namespace ftindex::io {
namespace {

constexpr size_t kBuffer = 4096;  // standard output's buffer in the child, made sure of

// Runs `prepare` and then `finish` in a child whose standard output is descriptor `out` (closed
// when -1), after `bytes` bytes written to it one at a time; returns what `finish` reports, with
// the child's standard error.
std::string inChild(int out, size_t bytes, const std::function<std::string()>& finish) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  std::fflush(nullptr);  // nothing of this process's own output is left for the child to write
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(report[1], STDERR_FILENO);
    if (out >= 0) ::dup2(out, STDOUT_FILENO);
    else ::close(STDOUT_FILENO);
    ::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOFBF, kBuffer);
    for (size_t k = 0; k < bytes; ++k) std::fputc('x', stdout);
    const std::string said = finish();
    std::fputs(said.c_str(), stderr);
    std::fflush(stderr);
    ::_exit(0);
  }
  ::close(report[1]);
  std::string said;
  char chunk[256];
  for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return said;
}

std::string closing(int out, size_t bytes) {
  return inChild(out, bytes, [] {
    const Status closed = closeStandardOutput();
    return closed.ok() ? std::string("ok") : closed.message();
  });
}

const std::string kFull = "write error on standard output: No space left on device\n";

TEST(CloseStandardOutput, NamesTheErrorOfAWriteThatFailedAtTheEndOrBefore) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  EXPECT_EQ(closing(full, 0), "ok");  // nothing to write, nothing lost
  EXPECT_EQ(closing(full, 10), kFull);  // at the end
  EXPECT_EQ(closing(full, kBuffer), kFull);
  // The buffer failed on the way and took nothing after: stdio knows only that it failed.
  EXPECT_EQ(closing(full, kBuffer + 1), kFull);
  EXPECT_EQ(closing(full, 3 * kBuffer + 5), kFull);
  ::close(full);

  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  EXPECT_EQ(closing(null, 3 * kBuffer + 5), "ok");
  ::close(null);

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  ::close(pipe[0]);  // nobody reads: with SIGPIPE ignored, a write fails with EPIPE
  EXPECT_EQ(closing(pipe[1], 10), "write error on standard output: Broken pipe\n");
  ::close(pipe[1]);

  EXPECT_EQ(closing(-1, 0), "ok");  // no standard output, and nothing for it
  EXPECT_EQ(closing(-1, 10), "write error on standard output: Bad file descriptor\n");
}

TEST(ExitAfterClosingOutput, SaysTheErrorAndFailsARunThatHadNotFailedOfItsOwn) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  auto exitStatus = [&](int out, size_t bytes, int status) {
    return inChild(out, bytes, [status] {
      return "status " + std::to_string(exitAfterClosingOutput("prog", status, 2)) + "\n";
    });
  };
  const std::string line = "prog: " + kFull;
  EXPECT_EQ(exitStatus(full, 10, 0), line + "status 2\n");
  EXPECT_EQ(exitStatus(full, 10, 1), line + "status 2\n");
  EXPECT_EQ(exitStatus(full, 10, 2), line + "status 2\n");
  EXPECT_EQ(exitStatus(full, 10, 3), line + "status 3\n");
  EXPECT_EQ(exitStatus(full, 10, -1), line + "status -1\n");
  EXPECT_EQ(exitStatus(full, 0, 1), "status 1\n");
  ::close(full);
}

// What a stream is given comes out where one fwrite of it would put it, between what the stream
// held and what follows, into every kind of descriptor and into a stream that has none: pieces
// short and long (which leave the buffer for another way out), one longer than a pipe holds.
TEST(WriteMapped, PutsAPieceOfTheMappingInItsPlace) {
  testing::TempDir dir;
  std::string text(300000, ' ');
  for (size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>('a' + k * 7 % 26);
  dir.write("text", text);
  const MappedFile file(*File::open(dir.file("text"), File::Mode::ReadOnly), MappedFile::Access::Read);
  const std::pair<size_t, size_t> pieces[] = {{1, 100}, {5, 65535}, {2, 65536}, {9, 299000}, {0, 0}};
  std::string expected = "head\n";
  for (auto [offset, n] : pieces) expected += text.substr(offset, n) + "|";

  // Writes the pieces to `out`, each followed by "|", after "head\n", and closes it.
  auto writePieces = [&](std::FILE* out) {
    std::fputs("head\n", out);
    for (auto [offset, n] : pieces) {
      writeMapped(out, file, offset, std::string_view(reinterpret_cast<const char*>(file.bytes(offset, n)), n));
      std::fputc('|', out);
    }
    EXPECT_EQ(std::ferror(out), 0);
    EXPECT_EQ(std::fclose(out), 0);
  };
  // What comes out of descriptor `in` while the pieces go into the stream on `out`.
  auto throughConnection = [&](int in, int out) {
    std::string got;
    std::thread reader([&] {
      char chunk[4096];
      for (ssize_t n; (n = ::read(in, chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<size_t>(n));
    });
    writePieces(::fdopen(out, "w"));
    reader.join();
    ::close(in);
    return got;
  };
  auto intoFile = [&](int flags) {
    writePieces(::fdopen(::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | flags, 0644), "w"));
    return dir.read("out");
  };

  EXPECT_EQ(intoFile(0), expected);
  EXPECT_EQ(intoFile(O_APPEND), expected);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  EXPECT_EQ(throughConnection(ends[0], ends[1]), expected);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  EXPECT_EQ(throughConnection(ends[0], ends[1]), expected);
  char* held = nullptr;
  size_t heldSize = 0;
  writePieces(::open_memstream(&held, &heldSize));  // no descriptor at all
  EXPECT_EQ(std::string(held, heldSize), expected);
  std::free(held);
}

// A long piece that the descriptor refuses fails the stream as a short one does, with the
// descriptor's error left in errno.
TEST(WriteMapped, AFailedWriteIsKeptInTheStream) {
  testing::TempDir dir;
  dir.write("text", std::string(100000, 'x'));
  const MappedFile file(*File::open(dir.file("text"), File::Mode::ReadOnly), MappedFile::Access::Read);
  for (size_t n : {size_t{10}, size_t{100000}}) {
    SCOPED_TRACE(n);
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    errno = 0;
    writeMapped(full, file, 0, std::string_view(reinterpret_cast<const char*>(file.bytes(0, n)), n));
    std::fflush(full);
    EXPECT_NE(std::ferror(full), 0);
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(full);
  }
}

}  // namespace
}  // namespace ftindex::io
