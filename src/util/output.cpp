#include "util/output.h"

#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util/deferredoutput.h"
#include "util/mappedfile.h"

namespace ftindex::io {
namespace {

// True when sendfile to descriptor `fd` passes the file's pages on instead of copying them: a pipe
// or a socket. Into a regular file it copies them all the same, slower than a write from the
// mapping (docs/performance.md), and /dev/null takes a write without reading it.
bool sendfilePays(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

// Writes what it can of `bytes`, those of `file` at `offset`, to descriptor `fd`, by sendfile
// where that pays and by write of `bytes` otherwise, as many calls as it takes;
// returns how many bytes went, stopping at the first call that takes none (refused, failed, or
// at the end of the file). errno is left as it was: the fwrite that takes over from a refused
// or failed call meets a failure of the descriptor again, and its errno is the one the stream
// keeps, as for any other write.
size_t passOn(int fd, const MappedFile& file, off_t offset, std::string_view bytes) {
  const int errnoBefore = errno;
  const bool sends = sendfilePays(fd);
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t left = bytes.size() - done;
    const ssize_t n = sends ? ::sendfile(fd, file.descriptor(), &offset, left) : ::write(fd, bytes.data() + done, left);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  errno = errnoBefore;
  return done;
}

}  // namespace

Status closeStandardOutput() {
  // What the last failed call left, before anything here can change it: when stdio dropped the
  // bytes of a failed write (it keeps none of a buffer it could not write), the write that failed
  // was the last call on the stream, and errno is most likely still its error.
  const int left = errno;
  const bool failedBefore = std::ferror(stdout) != 0;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  int error = flushed ? 0 : errno;
  errno = 0;
  bool closed = std::fclose(stdout) == 0;
  // A descriptor 1 that was never open, when nothing had to be written to it, loses nothing.
  if (!closed && flushed && !failedBefore && errno == EBADF) closed = true;
  if (error == 0 && !closed) error = errno;
  if (error == 0 && failedBefore) error = left;
  if (flushed && closed && !failedBefore) return Status();
  if (error == 0) error = EIO;
  return Status::ioError(Status::Condition::OutputFailed,
                         Status::Facts{.file = "standard output", .systemError = error});
}

void writeMapped(std::FILE* out, const MappedFile& file, int64_t offset, std::string_view bytes) {
  if (DeferredOutput* deferred = DeferredOutput::behind(out)) return deferred->putMapped(file, offset, bytes);
  size_t done = 0;
  if (bytes.size() >= kPassOnAtLeast && std::fflush(out) == 0) done = passOn(fileno(out), file, offset, bytes);
  std::fwrite(bytes.data() + done, 1, bytes.size() - done, out);
}

}  // namespace ftindex::io
