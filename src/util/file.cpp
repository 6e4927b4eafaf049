/*
 * Wraps a descriptor and its name, with reads and writes at given offsets that carry on after
 * short transfers and EINTR. Opening, examining, duplicating and allocating report a refusal by
 * their result, whereas size, readAt, writeAt, truncate and sync raise a Status through failed.
 * The last three ask the fault hook first, and its errno takes the same error path. A File owns
 * its descriptor: a move hands it over and leaves -1 behind.
 */
#include "util/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "util/status.h"
#include "util/fault.h"

namespace ftindex::io {

// Reads errno, so it must run straight after the call that failed. The loops in readAt and writeAt
// have no return after it and count on raise not coming back.
void failed(Status::Action action, const std::string& name) { raise(Status::systemRefused(action, name, errno)); }

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(other.writable_), name_(std::move(other.name_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    writable_ = other.writable_;
    name_ = std::move(other.name_);
  }
  return *this;
}

File::~File() { close(); }

// Apart from CreateNew, this follows a symbolic link at the end of path, which
// Directory::openEntry refuses.
std::optional<File> File::open(const std::string& path, Mode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Update: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case Mode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case Mode::OpenOrCreate: flags |= O_RDWR | O_CREAT; break;
    // Never blocks on a FIFO or device: whoever opens one for reading is told what it is by fstat.
    case Mode::ReadOnly: flags |= O_RDONLY | O_NONBLOCK; break;
  }
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return std::nullopt;
  File f;
  f.fd_ = fd;
  f.writable_ = mode != Mode::ReadOnly;
  f.name_ = path;
  return f;
}

// Both descriptors share one file position, which does not matter to readAt and writeAt because
// they pass their own offsets.
std::optional<File> File::duplicate() const {
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  File f;
  f.fd_ = fd;
  f.writable_ = writable_;
  f.name_ = name_;
  return f;
}

int64_t File::size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) failed(Status::Action::Examine, name_);
  return st.st_size;
}

// The modification time is in nanoseconds: 2 s and 5 ns give 2000000005. The seconds are widened
// first so that the product is computed in 64 bits.
FileFacts factsOf(const struct stat& st) {
  return FileFacts{FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, S_ISREG(st.st_mode),
                   st.st_size, st.st_blksize > 0 ? static_cast<int64_t>(st.st_blksize) : 4096,
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, S_ISLNK(st.st_mode)};
}

std::optional<FileFacts> File::examine() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return factsOf(st);
}

std::optional<FileFacts> examinePath(const std::string& path, Links links) {
  struct stat st;
  const int examined = links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (examined != 0) return std::nullopt;
  return factsOf(st);
}

size_t File::readAt(int64_t offset, void* buf, size_t n) const {
  if (offset < 0) return 0;
  size_t done = 0;
  // A count below n means the file ended: 10 bytes asked at offset 5 of a 12-byte file give 7,
  // then pread returns 0 and ends the loop.
  while (done < n) {
    ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, offset + done);
    if (r < 0) {
      if (errno == EINTR) continue;
      failed(Status::Action::Read, name_);
    }
    if (r == 0) break;
    done += r;
  }
  return done;
}

void File::writeAt(int64_t offset, const void* data, size_t n) {
  // Asked once per call, however many times the loop below calls pwrite.
  if (fault::writeFails()) failed(Status::Action::Write, name_);
  size_t done = 0;
  while (done < n) {
    ssize_t w = ::pwrite(fd_, static_cast<const char*>(data) + done, n - done, offset + done);
    if (w < 0) {
      if (errno == EINTR) continue;
      failed(Status::Action::Write, name_);
    }
    // Treated as a full disk, because trying again might never get any further.
    if (w == 0) {
      errno = ENOSPC;
      failed(Status::Action::Write, name_);
    }
    done += w;
  }
}

void File::truncate(int64_t length) {
  if (fault::writeFails()) failed(Status::Action::Truncate, name_);
  if (::ftruncate(fd_, length) != 0) failed(Status::Action::Truncate, name_);
}

void File::sync() const {
  if (fault::writeFails() || ::fsync(fd_) != 0) failed(Status::Action::Sync, name_);
}

bool File::allocate(int64_t offset, int64_t length) {
  // posix_fallocate reports its error as its result, not in errno.
  int error;
  while ((error = ::posix_fallocate(fd_, offset, length)) == EINTR) {
  }
  errno = error;
  return error == 0;
}

void File::close() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second close, or the destructor after one, leave alone a number the system may have
  // given to another file.
  fd_ = -1;
}

}  // namespace ftindex::io
