/*
 * Holds directories by descriptor and resolves entry names against that descriptor with the *at
 * system calls, so a path renamed meanwhile does not redirect a lookup. Entry names handed in by a
 * caller pass oneEntry before they reach the system. Where a method reports failure, it returns an
 * empty result, false or nullptr with the reason in errno, so several of them save errno around a
 * close. DirectoryTree chains openBelow over the components of a path and keeps the last directory
 * reached as the start of a later walk.
 */
#include "util/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "util/fault.h"

namespace ftindex::io {
namespace {

// True when `entry` names one entry of a directory: a name of several components would be
// looked up through whatever links stand for the first ones, and ".." leaves the directory.
bool oneEntry(std::string_view entry) {
  if (entry.empty() || entry == "." || entry == ".." || entry.find('/') != std::string_view::npos) {
    // The callers return failure without setting errno, so the reason has to be set here, as a
    // system call would.
    errno = EINVAL;
    return false;
  }
  return true;
}

DirectoryEntry::Kind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return DirectoryEntry::Kind::Regular;
  if (S_ISDIR(mode)) return DirectoryEntry::Kind::Directory;
  return DirectoryEntry::Kind::Other;
}

// Closing the stream also closes the descriptor that fdopendir took over, so list must not close
// it again.
struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

Directory::Directory(Directory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<Directory> Directory::open(const std::string& path) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Directory(fd, path);
}

std::optional<Directory> Directory::openBelow(std::string_view entry) const {
  if (!oneEntry(entry)) return std::nullopt;
  // The string copy supplies the terminating NUL, which a string_view need not have: DirectoryTree
  // passes components cut out of a longer path.
  const int fd = ::openat(fd_, std::string(entry).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Directory(fd, pathOf(entry));
}

std::string Directory::pathOf(std::string_view entry) const {
  return path_.empty() ? std::string(entry) : path_ + "/" + std::string(entry);
}

std::optional<File> Directory::openEntry(std::string_view entry, File::Mode mode) const {
  if (!oneEntry(entry)) return std::nullopt;
  int flags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
  // Of the modes that create, only Create empties an existing file: OpenOrCreate keeps its
  // contents and CreateNew fails.
  switch (mode) {
    case File::Mode::Update: flags |= O_RDWR; break;
    case File::Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    case File::Mode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case File::Mode::OpenOrCreate: flags |= O_RDWR | O_CREAT; break;
    case File::Mode::ReadOnly: flags |= O_RDONLY | O_NONBLOCK; break;
  }
  File file;
  file.fd_ = ::openat(fd_, std::string(entry).c_str(), flags, 0666);
  if (file.fd_ < 0) return std::nullopt;
  file.writable_ = mode != File::Mode::ReadOnly;
  file.name_ = pathOf(entry);
  return file;
}

std::optional<FileFacts> Directory::examineEntry(std::string_view entry) const {
  struct stat st;
  if (!oneEntry(entry) || ::fstatat(fd_, std::string(entry).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return factsOf(st);
}

bool Directory::renameEntry(std::string_view from, std::string_view to) const {
  if (!oneEntry(from) || !oneEntry(to)) return false;
  // Both names are checked first, so a refused name does not count as a write. When the hook fails
  // the rename, neither entry has been touched.
  if (fault::writeFails()) return false;
  return ::renameat(fd_, std::string(from).c_str(), fd_, std::string(to).c_str()) == 0;
}

bool Directory::removeEntry(std::string_view entry) const {
  // With flags of 0 unlinkat does not remove a directory; the call fails for one.
  return oneEntry(entry) && ::unlinkat(fd_, std::string(entry).c_str(), 0) == 0;
}

void Directory::sync() const {
  // Some file systems refuse to sync a directory; its changes are then as durable as that file
  // system makes them, which is all that can be had. A failure the fault hook makes is the same.
  if (!fault::writeFails()) ::fsync(fd_);
}

std::optional<Directory> Directory::reopen() const {
  // Opening "." makes a new open file description; a duplicated descriptor would share locks and
  // read position with fd_.
  const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Directory(fd, path_);
}

std::optional<File> Directory::openFile(std::string_view entry, std::string name) const {
  if (!oneEntry(entry)) return std::nullopt;
  File file;
  file.fd_ = ::openat(fd_, std::string(entry).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file.fd_ < 0) return std::nullopt;
  file.name_ = std::move(name);
  // What was opened is asked, not the name: the entry may have been replaced since it was listed.
  const std::optional<FileFacts> facts = file.examine();
  if (facts && facts->regular) return file;
  // A failed examine leaves its reason in errno, but a descriptor of the wrong kind has none, so
  // EINVAL stands for it. The value is kept aside because close may overwrite errno.
  const int error = facts ? EINVAL : errno;
  file.close();
  errno = error;
  return std::nullopt;
}

std::optional<FileId> Directory::id() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  // The device is part of the identity because inode numbers repeat between file systems.
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool Directory::list(const std::function<void(const DirectoryEntry&)>& each) const {
  // The listing reads through a descriptor of its own, which closedir closes; this one stays.
  const int listed = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return false;
  // fdopendir owns the descriptor only once it succeeds, hence the close by hand on failure. The
  // duplicate shares its read position with fd_, so without the rewinddir a second listing would
  // start where the last one ended.
  std::unique_ptr<DIR, CloseDir> dir(::fdopendir(listed));
  if (!dir) {
    const int error = errno;
    ::close(listed);
    errno = error;
    return false;
  }
  ::rewinddir(dir.get());
  int error = 0;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared on each round because a failed fstatat or the callback may have left a value in it.
    errno = 0;
    const struct dirent* entry = ::readdir(dir.get());
    if (!entry) {
      error = errno;
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    each(DirectoryEntry{std::string(name), kindOf(st.st_mode), static_cast<int64_t>(st.st_size)});
  }
  // The stream is closed before errno is set, since closedir may change it.
  dir.reset();
  errno = error;
  return error == 0;
}

Status symbolicLink(const std::string& path) {
  return Status::refused(Status::Condition::SymbolicLink, Status::Facts{.file = path});
}

Status entryFailure(Status::Action action, const std::string& path, int error) {
  if (error == ELOOP) return symbolicLink(path);
  return Status::systemRefused(action, path, error);
}

const Directory* DirectoryTree::open(std::string_view path) {
  if (path.empty()) return &top_;
  // No new lookup is made here: the result is the directory opened earlier, even if its path names
  // another by now.
  if (last_ && path == lastPath_) return &*last_;
  const Directory* from = &top_;
  std::string_view rest = path;
  // The paths differ here, so one that starts with lastPath_ is longer and the index is in range.
  // The '/' test keeps "a/bc" from passing as below "a/b"; after "a/b", the path "a/b/c/d" leaves
  // "c/d" in rest.
  if (last_ && path.starts_with(lastPath_) && path[lastPath_.size()] == '/') {
    from = &*last_;
    rest.remove_prefix(lastPath_.size() + 1);
  } else {
    last_.reset();
  }
  // Each directory on the way is closed once the next is open.
  std::optional<Directory> reached;
  for (;;) {
    const size_t slash = rest.find('/');
    // At the last component slash is npos and substr takes all of rest. An empty component, from a
    // doubled or trailing '/', is refused with EINVAL.
    std::optional<Directory> next = from->openBelow(rest.substr(0, slash));
    if (!next) {
      const int error = errno;
      last_.reset();
      errno = error;
      return nullptr;
    }
    reached = std::move(next);
    // On the first round from may point into last_, so it can be closed only after the next
    // directory is open.
    last_.reset();
    from = &*reached;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  last_ = std::move(reached);
  lastPath_ = path;
  return &*last_;
}

}  // namespace ftindex::io
