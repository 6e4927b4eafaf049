// The lock that makes a program the owner of a database while it uses it.
//
// A database is a directory of files, and the lock covers the directory itself (flock on it), so
// that it holds before any file in it is created or opened and across the renames with which
// rebuild puts new files in place. A program that changes the database takes it exclusively;
// one that only reads takes it shared, beside other readers. A program may take it and drop it
// again many times over one descriptor of the directory (unlock, retake): a console holds it only
// for the commands it runs, never while it waits for its input.
//
// A lock held in a conflicting way is waited for, up to a bound the caller gives (none: refused at
// once). The wait tries again every half millisecond rather than blocking in the system, so that
// no timer or signal is needed to bound it.
//
// The lock is advisory: it keeps out every ftindex program and library, not a process that
// writes the files without asking for it, and it holds only where the file system supports
// flock (a network file system may not).
#pragma once

#include <chrono>
#include <string>

#include "util/directory.h"

namespace ftindex::io {

class DirectoryLock {
 public:
  enum class Kind { Shared, Exclusive };
  enum class Result {
    Held,       // the lock is this program's until it is unlocked, released or the program ends
    InUse,      // another process held it in a conflicting way for the whole wait
    Failed,     // the directory could not be opened or locked; errno tells why
  };

  DirectoryLock() = default;
  DirectoryLock(DirectoryLock&& other) noexcept;
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();

  // Opens directory `dir` (the working directory when empty) and takes its lock, waiting up to
  // `wait` for a conflicting holder to let go. Whatever this lock held before is released first.
  Result acquire(const std::string& dir, Kind kind, std::chrono::milliseconds wait = {});

  // Takes the lock again, as `kind`, on the directory acquire opened, waiting as acquire does.
  // A lock held already is dropped first, so that whatever others did meanwhile may have
  // happened in between. REQUIRES: opened(). On InUse or Failed the lock is not held.
  Result retake(Kind kind, std::chrono::milliseconds wait = {});

  // Drops the lock but keeps the directory open, for retake.
  void unlock();

  bool held() const { return held_; }
  bool exclusive() const { return held_ && kind_ == Kind::Exclusive; }
  bool opened() const { return directory_.fd_ >= 0; }

  // The directory acquire opened, in which the database's files are opened (never through a
  // symbolic link), whether the lock is held or not. REQUIRES: opened().
  const Directory& directory() const { return directory_; }

  // Drops the lock and closes the directory.
  void release();

 private:
  Directory directory_;
  bool held_ = false;
  Kind kind_ = Kind::Shared;
};

// The directory `dir` (the working directory when empty) as a message names it: its absolute
// path where the system gives one.
std::string directoryName(const std::string& dir);

}  // namespace ftindex::io
