#include "util/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ftindex::io {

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
  return Status::ioError(format("write error on standard output: %s\n", std::strerror(error)), "standard output",
                         error);
}

int exitAfterClosingOutput(const char* program, int status, int failed) {
  const Status closed = closeStandardOutput();
  if (closed.ok()) return status;
  std::fprintf(stderr, "%s: %s", program, closed.message().c_str());
  return status >= 0 && status < failed ? failed : status;
}

}  // namespace ftindex::io
