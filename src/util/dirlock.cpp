/*
 * Locks an open directory with flock by polling: acquire opens the directory and hands over to
 * retake, which tries without blocking until it succeeds, fails or passes the deadline. unlock
 * drops the lock but keeps the descriptor for another retake, while release gives up both. held_
 * becomes true only after flock has succeeded.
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

// Goes into tv_nsec beside a zero tv_sec, so it must stay below one second.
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
    : directory_(std::move(other.directory_)), held_(std::exchange(other.held_, false)), kind_(other.kind_) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    release();
    directory_ = std::move(other.directory_);
    held_ = std::exchange(other.held_, false);
    kind_ = other.kind_;
  }
  return *this;
}

DirectoryLock::~DirectoryLock() { release(); }

DirectoryLock::Result DirectoryLock::acquire(const std::string& dir, Kind kind, std::chrono::milliseconds wait) {
  release();
  std::optional<Directory> opened = Directory::open(dir);
  if (!opened) return Result::Failed;
  directory_ = std::move(*opened);
  const Result taken = retake(kind, wait);
  if (taken != Result::Held) {
    // Closing the directory in release may change errno, which the caller reads.
    const int error = errno;
    release();
    errno = error;
  }
  return taken;
}

DirectoryLock::Result DirectoryLock::retake(Kind kind, std::chrono::milliseconds wait) {
  unlock();
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // The lock is tried before the clock is checked, so a wait of zero still gets one try; a wait of
  // 1 ms gets about three, near 0, 0.5 and 1 ms.
  while (tryLock(directory_.fd_, kind) != 0) {
    if (errno != EWOULDBLOCK) return Result::Failed;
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
  if (held_) ::flock(directory_.fd_, LOCK_UN);
  held_ = false;
}

void DirectoryLock::release() {
  directory_ = Directory();  // closing the only descriptor of the open directory drops the lock
  held_ = false;
}

std::string directoryName(const std::string& dir) {
  char resolved[PATH_MAX];
  if (::realpath(dir.empty() ? "." : dir.c_str(), resolved)) return resolved;
  return dir.empty() ? "." : dir;
}

}  // namespace ftindex::io
