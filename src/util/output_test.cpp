#include "util/output.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "support/childoutput.h"
#include "support/tempdir.h"
#include "util/mappedfile.h"

namespace ftindex::io {
namespace {

constexpr size_t kBuffer = testing::kChildBuffer;

// What closing standard output reports in a child (testing::inChild): "ok", or the condition.
std::string closing(int out, size_t bytes) {
  return testing::inChild(out, bytes, [] {
    const Status closed = closeStandardOutput();
    return closed.ok() ? std::string("ok") : closed.toString();
  });
}

// How closing a standard output whose write failed with `error` reports it.
std::string failedWith(int error) {
  return Status::ioError(Status::Condition::OutputFailed, {.file = "standard output", .systemError = error})
      .toString();
}

const std::string kFull = failedWith(ENOSPC);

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
  EXPECT_EQ(closing(pipe[1], 10), failedWith(EPIPE));
  ::close(pipe[1]);

  EXPECT_EQ(closing(-1, 0), "ok");  // no standard output, and nothing for it
  EXPECT_EQ(closing(-1, 10), failedWith(EBADF));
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
