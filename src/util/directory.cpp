/*
 * Opens directories and files relative to descriptors already held, so that a path below a
 * directory is resolved one entry at a time. openBelow and openFile first refuse a name that is
 * not a single entry, then open it without following a link; DirectoryTree::open chains openBelow
 * over the components of a path and keeps the last directory for the next call. Failures are told
 * by an empty, null or false result with the reason in errno, so clean-up that could overwrite
 * errno saves and restores it.
 */
#include "util/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace ftindex::io {
namespace {

// True when `entry` names one entry of a directory: a name of several components would be
// looked up through whatever links stand for the first ones, and ".." leaves the directory.
bool oneEntry(std::string_view entry) {
  if (entry.empty() || entry == "." || entry == ".." || entry.find('/') != std::string_view::npos) {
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

struct CloseDir {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
Directory::Directory(Directory&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Directory::~Directory() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<Directory> Directory::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Directory(fd);
}

std::optional<Directory> Directory::openBelow(std::string_view entry) const {
  if (!oneEntry(entry)) return std::nullopt;
  const int fd = ::openat(fd_, std::string(entry).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return Directory(fd);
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
  const int error = facts ? EINVAL : errno;
  file.close();
  errno = error;
  return std::nullopt;
}

std::optional<FileId> Directory::id() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool Directory::list(const std::function<void(const DirectoryEntry&)>& each) const {
  // The listing reads through a descriptor of its own, which closedir closes; this one stays.
  const int listed = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (listed < 0) return false;
  // The duplicate shares its read position with fd_, so without the rewind below a second list()
  // would start where the first one ended.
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
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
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
  dir.reset();
  errno = error;
  return error == 0;
}

const Directory* DirectoryTree::open(std::string_view path) {
  if (path.empty()) return &top_;
  if (last_ && path == lastPath_) return &*last_;
  const Directory* from = &top_;
  std::string_view rest = path;
  // path differs from lastPath_ here, so a path that starts with it is longer and the index is in
  // range. With "a/b" held, "a/b/c" leaves "c" to open, while "a/bc" fails the test for '/' and
  // starts from the top.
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
    std::optional<Directory> next = from->openBelow(rest.substr(0, slash));
    if (!next) {
      const int error = errno;
      // lastPath_ keeps its old value, but it is read only while last_ holds a directory.
      last_.reset();
      errno = error;
      return nullptr;
    }
    reached = std::move(next);
    // Only now may last_ go: in the first round `from` can point to it, and openBelow needed its
    // descriptor.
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
