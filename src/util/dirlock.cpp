/*
 * Takes and drops an flock on a directory's own descriptor, trying again at intervals so that the
 * wait has a bound. acquire opens the directory and hands over to retake, which loops over
 * tryLock; unlock gives up the lock but keeps the descriptor, and release gives up both. A lock
 * that has been moved from is left with fd_ at -1 and held_ false, so its destructor closes
 * nothing.
 */
#include "util/dirlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace ftindex::io {
namespace {

constexpr long kRetryNanoseconds = 500'000;

// One try of flock on `fd` without blocking; EINTR is tried again.
int tryLock(int fd, DirectoryLock::Kind kind) {
  int taken;
  while ((taken = ::flock(fd, (kind == DirectoryLock::Kind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB)) != 0 &&
         errno == EINTR) {
  }
  return taken;
}

}  // namespace

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), held_(std::exchange(other.held_, false)), kind_(other.kind_) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    held_ = std::exchange(other.held_, false);
    kind_ = other.kind_;
  }
  return *this;
}

DirectoryLock::~DirectoryLock() { release(); }

DirectoryLock::Result DirectoryLock::acquire(const std::string& dir, Kind kind, std::chrono::milliseconds wait) {
  release();
  fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return Result::Failed;
  const Result taken = retake(kind, wait);
  if (taken != Result::Held) {
    // release calls close, which may change errno, so the error is carried across it for the
    // caller.
    const int error = errno;
    release();
    errno = error;
  }
  return taken;
}

DirectoryLock::Result DirectoryLock::retake(Kind kind, std::chrono::milliseconds wait) {
  unlock();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (tryLock(fd_, kind) != 0) {
    if (errno != EWOULDBLOCK) return Result::Failed;
    // Tested after a try, so a wait of zero still makes one try; a wait of 1 ms makes about three,
    // half a millisecond apart.
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = EWOULDBLOCK;
      return Result::InUse;
    }
    const timespec pause{0, kRetryNanoseconds};
    ::nanosleep(&pause, nullptr);
  }
  held_ = true;
  kind_ = kind;
  return Result::Held;
}

void DirectoryLock::unlock() {
  if (held_) ::flock(fd_, LOCK_UN);
  held_ = false;
}

void DirectoryLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor of the open directory drops the lock
  fd_ = -1;
  held_ = false;
}

std::string directoryName(const std::string& dir) {
  char resolved[PATH_MAX];
  // realpath fails for a path that doesn't exist; the name then comes back as it was given.
  if (::realpath(dir.empty() ? "." : dir.c_str(), resolved)) return resolved;
  return dir.empty() ? "." : dir;
}

}  // namespace ftindex::io
