// The lock that makes a program the owner of a database for its run.
//
// A database is a directory of files, and the lock covers the directory itself (flock on it), so
// that it holds before any file in it is created or opened and across the renames with which
// rebuild puts new files in place. A program that changes the database takes it exclusively;
// one that only reads takes it shared, beside other readers. Nobody waits: a lock held in a
// conflicting way is refused at once.
//
// The lock is advisory: it keeps out every ftindex program and library, not a process that
// writes the files without asking for it, and it holds only where the file system supports
// flock (a network file system may not).
#pragma once

#include <string>

namespace ftindex::io {

class DirectoryLock {
 public:
  enum class Kind { Shared, Exclusive };
  enum class Result {
    Held,       // the lock is this program's until it is released or the program ends
    InUse,      // another process holds it in a conflicting way
    Failed,     // the directory could not be opened or locked; errno tells why
  };

  DirectoryLock() = default;
  DirectoryLock(DirectoryLock&& other) noexcept;
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();

  // Takes the lock of directory `dir` (the working directory when empty), without waiting.
  Result acquire(const std::string& dir, Kind kind);

  bool held() const { return fd_ >= 0; }

  void release();

 private:
  int fd_ = -1;
};

// The directory `dir` (the working directory when empty) as a message names it: its absolute
// path where the system gives one.
std::string directoryName(const std::string& dir);

}  // namespace ftindex::io
