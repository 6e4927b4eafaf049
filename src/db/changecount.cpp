#include "db/changecount.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "util/le.h"

namespace ftindex {

ChangeCount::ChangeCount(ChangeCount&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      writable_(std::exchange(other.writable_, false)),
      seen_(other.seen_) {}

ChangeCount& ChangeCount::operator=(ChangeCount&& other) noexcept {
  if (this != &other) {
    close();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    writable_ = std::exchange(other.writable_, false);
    seen_ = other.seen_;
  }
  return *this;
}

ChangeCount::~ChangeCount() { close(); }

void ChangeCount::open(const std::string& path) {
  close();
  path_ = path;
  reopen(false);
  seen_ = read();
}

bool ChangeCount::reopen(bool create) {
  if (fd_ >= 0 && (writable_ || !create)) return true;
  if (path_.empty()) return false;
  int fd = ::open(path_.c_str(), (create ? O_CREAT : 0) | O_RDWR | O_CLOEXEC, 0666);
  const bool writable = fd >= 0;
  if (fd < 0 && fd_ < 0) fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fd_ >= 0;
  close();
  fd_ = fd;
  writable_ = writable;
  return true;
}

uint64_t ChangeCount::read() {
  unsigned char bytes[8];
  if (!reopen(false) || ::pread(fd_, bytes, sizeof bytes, 0) != sizeof bytes) return 0;
  return io::get64(bytes);
}

bool ChangeCount::changedElsewhere() {
  const uint64_t now = read();
  const bool changed = now != seen_;
  seen_ = now;
  return changed;
}

// Written by the system call itself rather than through io::File: eight bytes, rewritten in place
// but for the first time, which the fault hook's count of a unit's writes leaves alone.
bool ChangeCount::raise() {
  if (!reopen(true) || !writable_) return false;
  const uint64_t next = read() + 1;
  unsigned char bytes[8];
  io::put64(bytes, next);
  if (::pwrite(fd_, bytes, sizeof bytes, 0) != sizeof bytes) return false;
  seen_ = next;
  return true;
}

void ChangeCount::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  writable_ = false;
}

}  // namespace ftindex
