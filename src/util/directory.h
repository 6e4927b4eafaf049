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
#include "util/status.h"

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

  // Opens the directory at `path` (the working directory when empty), following symbolic links
  // on the way as any open does: the path is the user's; nullopt when the system refuses or it is
  // no directory (errno tells why).
  static std::optional<Directory> open(const std::string& path);

  // The path it was opened by, and the path of its entry `entry` as messages name it: the entry
  // alone for the working directory, else "PATH/ENTRY".
  const std::string& path() const { return path_; }
  std::string pathOf(std::string_view entry) const;

  // Opens the file `entry` of this one in `mode`, never through a symbolic link (errno ELOOP
  // for a link, EEXIST for one in the way of CreateNew) and without waiting on a FIFO; the File
  // is called pathOf(entry) in messages. nullopt when the system refuses (errno tells why).
  std::optional<File> openEntry(std::string_view entry, File::Mode mode) const;

  // What the system says of the entry itself: a symbolic link's own facts, never its target's.
  // nullopt when the system will not say (errno ENOENT for a name that names nothing).
  std::optional<FileFacts> examineEntry(std::string_view entry) const;

  // Renames entry `from` over entry `to` of this directory, and removes entry `entry`; false
  // when the system refuses (errno tells why). Neither follows a symbolic link: a link is
  // renamed or removed itself. A rename, like a sync, passes the fault hook of util/fault.h
  // first, so that a test can stop a process at each of them.
  bool renameEntry(std::string_view from, std::string_view to) const;
  bool removeEntry(std::string_view entry) const;

  // Makes the entries' renames and removals durable, where the file system allows it.
  void sync() const;

  // This directory opened again, for a holder of its own: the same directory whatever became of
  // its path, by a descriptor that shares nothing with this one (a lock on one is not on the
  // other). nullopt when the system refuses (errno tells why).
  std::optional<Directory> reopen() const;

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
  friend class DirectoryLock;  // which locks the directory by its descriptor

  Directory(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::string path_;
};

// Refused, Condition::SymbolicLink: what an open of an entry that must not be a link (a
// database's file) comes to when the system says ELOOP.
Status symbolicLink(const std::string& path);

// What a use of the entry at `path` (an open, a write) that the system refused with `error` comes
// to: symbolicLink for ELOOP, which an open that does not follow links meets at a link; otherwise
// the I/O error of `action` (Status::systemRefused).
Status entryFailure(Status::Action action, const std::string& path, int error);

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
