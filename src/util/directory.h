// Directories held open by their descriptors, and what is opened through them.
//
// A name looked up below a Directory is one entry of that very directory, whatever becomes of the
// path it was reached by: another process that renames, removes or swaps a directory for a
// symbolic link meanwhile can't make a later open land elsewhere. Nothing below a Directory is
// ever opened through a symbolic link, so that a walk of a tree reads only what is in it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/file.h"

namespace ftindex::io {

// One entry of a directory as it was listed: what the system says of the entry itself (a
// symbolic link is an Other, never what it points to).
struct DirectoryEntry {
  enum class Kind { Regular, Directory, Other };
  std::string name;
  Kind kind = Kind::Other;
  int64_t size = 0;
};

class Directory {
 public:
  Directory() = default;
  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  // Opens the directory at `path`, following symbolic links on the way as any open does;
  // nullopt when the system refuses or it is no directory (errno tells why).
  static std::optional<Directory> open(const std::string& path);

  // Opens the directory `entry` of this one (a single name, no '/'), never through a symbolic
  // link; nullopt when the system refuses or `entry` is not a directory, a link to one included
  // (errno tells why: ENOTDIR then, or ELOOP on some systems for a link).
  std::optional<Directory> openBelow(std::string_view entry) const;

  // Opens the file `entry` of this one for reading, never through a symbolic link and without
  // waiting on a FIFO or device, and keeps it only when the open descriptor is a regular file;
  // `name` is what the File is called in messages. nullopt otherwise (errno tells why: ELOOP for
  // a link, EINVAL for what is not a regular file).
  std::optional<File> openFile(std::string_view entry, std::string name) const;

  // Which directory this is; nullopt when the system will not say.
  std::optional<FileId> id() const;

  // Calls `each` with every entry but "." and "..", in the order the system lists them, with
  // what an examination of the entry that does not follow links tells; an entry that can't be
  // examined (one gone meanwhile) is passed over. False when the listing failed (errno tells
  // why); the entries listed until then have been told.
  bool list(const std::function<void(const DirectoryEntry&)>& each) const;

 private:
  explicit Directory(int fd) : fd_(fd) {}

  int fd_ = -1;
};

// A directory held open and the directories below it, each opened by its path below the top one
// component after the other (Directory::openBelow), so never through a symbolic link. The last
// one opened stays open, and a path below it is opened from it: a walk that goes down a tree, or
// opens file after file of one directory, opens each directory once; at most three descriptors
// are open at any time.
class DirectoryTree {
 public:
  explicit DirectoryTree(Directory top) : top_(std::move(top)) {}

  // The directory at `path` below the top: its components separated by single '/'s, "" for the
  // top itself. nullptr when a component can't be opened as a directory (errno tells why). What
  // it points to stays valid until the next call.
  const Directory* open(std::string_view path);

 private:
  Directory top_;
  std::optional<Directory> last_;  // the directory last opened below the top
  std::string lastPath_;           // its path below the top
};

}  // namespace ftindex::io
