#include "util/dirlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

namespace ftindex::io {

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DirectoryLock::~DirectoryLock() { release(); }

DirectoryLock::Result DirectoryLock::acquire(const std::string& dir, Kind kind) {
  release();
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Result::Failed;
  int taken;
  while ((taken = ::flock(fd, (kind == Kind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (taken != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return error == EWOULDBLOCK ? Result::InUse : Result::Failed;
  }
  fd_ = fd;
  return Result::Held;
}

void DirectoryLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor of the open directory drops the lock
  fd_ = -1;
}

std::string directoryName(const std::string& dir) {
  char resolved[PATH_MAX];
  if (::realpath(dir.empty() ? "." : dir.c_str(), resolved)) return resolved;
  return dir.empty() ? "." : dir;
}

}  // namespace ftindex::io
