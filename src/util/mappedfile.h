// A database file mapped into memory for a whole run.
//
// The program that holds a database's lock owns its files for the run, so it may treat them as
// its own memory: a MappedFile maps its file once (MAP_SHARED) over an address range reserved for
// everything the file can grow to, and reading a page or a posting is a load from that range. A
// store into the mapping is in the kernel's page cache, and so in the file, the moment it is
// made: a process killed at any point leaves what a pwrite at that point would have left.
//
// The mapping reaches past the end of the file, but nothing is ever read or written there: every
// access names its bytes and is checked against size(), the file's size as this program made it.
// The file grows only by calls that allocate its blocks (posix_fallocate), so that a full disk
// or a file-size limit is the clean I/O error "cannot write FILE: <system error>", never a SIGBUS.
// While allocateAhead is on (one command that may grow the file many times), the blocks are
// allocated in steps ahead of size(), and turning it off cuts the file back to size(): between
// commands the file is exactly size() bytes long.
//
// Changes go one of two ways, chosen when the file is opened: Store, a store into the mapping
// (B-TREE_FILE, POSTINGSFILE), or Write, a pwrite at the offset (TEXTFILE, which grows a document
// at a time); Read admits none. Every change passes the fault hook of util/fault.h first, and then
// the file's watcher, if it has one: a change that reaches below the watcher's mark (the bytes
// the file held when the watcher last set it) is told to it before a byte is changed, so that it
// can keep what the change overwrites (db/journal.h). A change passes the fault hook once more
// after its watcher was told and before its bytes change, and a move once more in its middle:
// a test stops or fails a process at each of those instants as a kill could.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/file.h"
#include "util/types.h"

namespace ftindex::io {

class MappedFile;

// Told of the changes to a file that reach below the mark it set (MappedFile::watch), before each
// is made, so that a watcher that raises stops it.
class ChangeWatcher {
 public:
  virtual ~ChangeWatcher() = default;
  // The `n` bytes at `offset` of `file` are about to change.
  virtual void beforeChange(const MappedFile& file, int64_t offset, size_t n) = 0;
  // `file` is about to be cut or extended to `length` bytes.
  virtual void beforeResize(const MappedFile& file, int64_t length) = 0;
};

// Files are addressed by 32-bit offsets: none grows past this.
inline constexpr int64_t kMaxFileBytes = kMaxFileOffset;

class MappedFile {
 public:
  enum class Access {
    Read,   // read only
    Store,  // changed by stores into the mapping
    Write,  // read through the mapping, changed by write calls
  };

  MappedFile() = default;
  // Maps `file`, which must be open for writing unless `access` is Read. A mapping the system
  // refuses raises an I/O error naming the file.
  MappedFile(File&& file, Access access);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  // Cuts the file back to size() and unmaps it.
  ~MappedFile();

  bool isOpen() const { return file_.isOpen(); }
  bool writable() const { return access_ != Access::Read; }
  const std::string& name() const { return file_.name(); }
  // Which file this is.
  const FileId& id() const { return id_; }

  int64_t size() const { return size_; }

  // How many changes were asked of the file through this mapping (changes, moves, writes and
  // cuts; one refused by a failure counts too). Whoever keeps what it learnt of the file's bytes
  // sees by it whether anything changed them since, itself or another part of the program.
  uint64_t changes() const { return changes_; }

  // The open descriptor of the file, for system calls that read it where it lies (sendfile);
  // nothing may change the file through it.
  int descriptor() const { return file_.fd(); }

  // True when the file on disk is now shorter than size(): another process cut it, despite the
  // lock. Asks the system once (fstat).
  bool cutShort() const;

  // The `n` bytes at `offset`, or null unless they lie wholly within the file.
  const unsigned char* bytes(int64_t offset, size_t n) const {
    return offset >= 0 && n <= static_cast<uint64_t>(size_) && offset <= size_ - static_cast<int64_t>(n)
               ? base_ + offset
               : nullptr;
  }

  // Copies up to `n` bytes at `offset` into `buf`, fewer at the end of the file; returns the
  // number copied. A negative offset copies nothing.
  size_t readAt(int64_t offset, void* buf, size_t n) const;

  // Reads up to `n` bytes at `offset` into `buf` from the file itself, as File::readAt does,
  // touching no page of the mapping: fewer at the end of the file as it now is, a failure raised.
  size_t readFromFile(int64_t offset, void* buf, size_t n) const { return file_.readAt(offset, buf, n); }

  // True when `bytes` lie in the bytes of the file as bytes() gives them.
  bool holds(std::string_view bytes) const {
    const auto at = reinterpret_cast<uintptr_t>(bytes.data()), base = reinterpret_cast<uintptr_t>(base_);
    return at >= base && at - base <= static_cast<uint64_t>(size_) && bytes.size() <= size_ - (at - base);
  }

  // The `n` bytes at `offset` to be changed in place, the file grown to hold them (with zeros)
  // when they reach past its end: one change, which the caller makes before any other. Store
  // access only.
  unsigned char* change(int64_t offset, size_t n);

  // Moves the `moved` bytes that follow the `n` at `offset` down over them, within the file: one
  // change of the `n + moved` bytes at `offset`. Store access only.
  void moveDown(int64_t offset, size_t n, size_t moved);

  // Writes the `n` bytes of `data` at `offset`, growing the file (with zeros before them) when
  // they reach past its end.
  void writeAt(int64_t offset, const void* data, size_t n);

  // Cuts or extends (with zeros) the file to exactly `length` bytes.
  void truncate(int64_t length);

  // See the top of this header: on, growth allocates ahead; off, the file is cut back to size().
  void allocateAhead(bool on);

  // Cuts the file back to size(), unmaps and closes it.
  void close();

  // Makes the file's contents durable (fsync).
  void sync() const;

  // From now on, changes to bytes below `mark` are told to `watcher` first (none when null).
  void watch(ChangeWatcher* watcher, int64_t mark) {
    watcher_ = watcher;
    watchedBelow_ = mark;
  }

 private:
  // Makes the mapping over the start of the reserved range reach the file's first `length` bytes
  // (more than it maps now); false (errno tells why) when the system refuses.
  bool mapFile(size_t length);
  // Makes the mapping reach `end` at least, within the reserved range.
  void mapThrough(int64_t end);
  // Tells the watcher of a change to the `n` bytes at `offset`, when they reach below its mark.
  void tell(int64_t offset, size_t n) const {
    if (watcher_ && offset < watchedBelow_) watcher_->beforeChange(*this, offset, n);
  }
  // Makes the file at least `end` bytes long, allocated; size() becomes `end`.
  void growTo(int64_t end);
  // Gives back what was allocated ahead. A failure leaves zeros past the end of the file, which
  // nothing reads, and is not reported.
  void releaseAhead();
  void unmap();

  File file_;
  FileId id_;
  int64_t blockSize_ = 4096;  // of the file system, as the system gives it for the file
  Access access_ = Access::Read;
  unsigned char* base_ = nullptr;
  size_t reserved_ = 0;    // bytes of address space reserved for the file from base_
  size_t mapped_ = 0;      // bytes of them that map the file
  int64_t size_ = 0;       // the file's size as this program made it
  int64_t allocated_ = 0;  // the file's size on disk: size_, or more while allocating ahead
  bool ahead_ = false;
  ChangeWatcher* watcher_ = nullptr;
  int64_t watchedBelow_ = 0;
  uint64_t changes_ = 0;
};

// The size of the file behind `f`, as this program made it (size()): what the stores that keep
// pages or blocks in it hold, without a question to the system.
inline int64_t ffsize(const MappedFile& f) { return f.size(); }

// Installs a handler for SIGBUS, which a store or load in a mapping meets only when another
// process has cut the file short despite the lock: it prints one line naming the file on the
// error stream, "PROGRAM: FILE was cut short by another process", and ends the process with
// `status`. The mappings it knows are those open at the moment of the fault.
void handleMappingFaults(const char* program, int status);

}  // namespace ftindex::io
