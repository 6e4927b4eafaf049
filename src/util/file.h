// Positional binary file access with every result checked.
//
// A File is one open file descriptor. Reads and writes name their offset and go straight to the
// kernel (pread/pwrite, one system call per call where the kernel allows), so nothing is buffered
// here and every write is in the file when the call returns. A failed read or write is never
// reported as success: it raises an I/O error (util/status.h) whose message names the file and
// the system's error. Each write first passes the fault hook of util/fault.h, which tests arm to
// make a chosen write fail or stop the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "util/status.h"

struct stat;

namespace ftindex::io {

// Which file an open descriptor is: its device and inode, fixed for as long as it stays open.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// What one examination of an open file tells.
struct FileFacts {
  FileId id;
  bool regular = false;
  int64_t size = 0;
  int64_t blockSize = 4096;  // the file system's preferred unit of allocation
  int64_t mtimeNs = 0;       // the last modification, in ns since the epoch
  bool link = false;         // the entry itself is a symbolic link (an examination that keeps links)
};

// The facts of what stat, fstat or fstatat said.
FileFacts factsOf(const struct ::stat& st);

class File {
 public:
  enum class Mode {
    Update,   // read and write an existing file
    Create,   // create (or empty) a file for reading and writing
    CreateNew,  // create a file for reading and writing that does not exist yet (else EEXIST)
    OpenOrCreate,  // read and write a file, created empty when it does not exist, kept otherwise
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

  // Which file this is, whether it is a regular one, and its size, in one question to the
  // system; nullopt when the system will not say.
  std::optional<FileFacts> examine() const;

  // Reads up to `n` bytes at `offset` into `buf`; returns the number read, fewer only at the end
  // of the file. A negative offset reads nothing.
  size_t readAt(int64_t offset, void* buf, size_t n) const;

  // Writes all `n` bytes at `offset`.
  void writeAt(int64_t offset, const void* data, size_t n);

  // Cuts or extends the file to `length` bytes.
  void truncate(int64_t length);

  // Makes the file's contents durable (fsync); passes the fault hook as a write does.
  void sync() const;

  // Allocates every block of the `length` bytes at `offset`, extending the file to cover them,
  // so that storing into them through a mapping can't meet a full disk. False (errno tells why)
  // when the system refuses; the file may then have grown part of the way. Not a write of its
  // own for the fault hook: it serves one.
  bool allocate(int64_t offset, int64_t length);

  // Another descriptor of this open file, as another File of the same name: reading through
  // one leaves the other as it was. nullopt when the system refuses (errno tells why).
  std::optional<File> duplicate() const;

  void close();

 private:
  friend class Directory;  // which opens Files below itself

  int fd_ = -1;
  bool writable_ = false;
  std::string name_;
};

// What the system says of the file at `path`, without opening it; a symbolic link is followed
// unless `links` keeps it (then its own facts, not regular). nullopt when the system will not say
// (errno tells why: ENOENT for a name that names nothing).
enum class Links { Follow, Keep };
std::optional<FileFacts> examinePath(const std::string& path, Links links);

// Raises the I/O error of a failed system call, `action` on the file `name`, with the system's
// error in errno (Status::systemRefused).
[[noreturn]] void failed(Status::Action action, const std::string& name);

}  // namespace ftindex::io
