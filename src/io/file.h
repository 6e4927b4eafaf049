// Positional binary file access with every result checked.
//
// A File is one open file descriptor. Reads and writes name their offset and go straight to the
// kernel (pread/pwrite, one system call per call where the kernel allows), so nothing is buffered
// here and every write is in the file when the call returns. A failed read or write is never
// reported as success: it raises a Fatal (status -1) whose message names the file and the
// system's error. Each write first passes the fault hook of io/fault.h, which tests arm to make
// a chosen write fail or stop the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ftindex::io {

// Which file an open descriptor is: its device and inode, fixed for as long as it stays open.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

class File {
 public:
  enum class Mode {
    Update,   // read and write an existing file
    Create,   // create (or empty) a file for reading and writing
    ReadOnly  // read an existing file
  };

  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Opens `path`; nullopt when the system refuses (errno tells why).
  static std::optional<File> open(const std::string& path, Mode mode);

  bool isOpen() const { return fd_ >= 0; }
  bool writable() const { return writable_; }
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }

  // Current size in bytes.
  int64_t size() const;

  // Whether the file is a regular one, and which file it is: asked of the system once, since
  // neither changes while the file is open (and while sizes are remembered, the size comes along
  // in the same call). nullopt when the system will not say.
  std::optional<FileId> id() const;
  bool isRegular() const;

  // With `on`, size() asks the system once and from then on follows this File's own writes and
  // truncations instead of asking again; off forgets what it knew. That is sound only while
  // nothing else writes the file, so callers keep it on for one command at most (CommandScope).
  void rememberSize(bool on);

  // Reads up to `n` bytes at `offset` into `buf`; returns the number read, fewer only at the end
  // of the file. A negative offset reads nothing.
  size_t readAt(int64_t offset, void* buf, size_t n) const;

  // Writes all `n` bytes at `offset`.
  void writeAt(int64_t offset, const void* data, size_t n);

  // Cuts the file back to `length` bytes.
  void truncate(int64_t length);

  void close();

 private:
  int fd_ = -1;
  bool writable_ = false;
  std::string name_;
  bool rememberSize_ = false;
  mutable int64_t knownSize_ = -1;  // while remembering: the size, or -1 until asked
  struct Identity {
    FileId id;
    bool regular = false;
  };
  mutable std::optional<Identity> identity_;  // once examined

  // Asks the system what the file is and keeps the answer; false when it will not say.
  bool examine() const;
};

// The size of the file behind `f`; nothing moves, since reads and writes name their offsets.
inline int64_t ffsize(const File& f) { return f.size(); }

}  // namespace ftindex::io
