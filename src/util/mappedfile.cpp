#include "util/mappedfile.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>

#include "util/status.h"
#include "util/fault.h"

namespace ftindex::io {
namespace {

// Allocating ahead takes the blocks of the file system up to the end of the one that the change
// ends in: the next changes mostly land in it too, so that a command's growth (a document's new
// keys and moved lists, its page splits) costs one or two allocations per file. Cutting the file
// back within its last block gives no block back, which on a journalling file system costs far
// less than freeing one (docs/performance.md); and a crash leaves less than a block of zeros past
// the end.
int64_t endOfBlock(int64_t end, int64_t blockSize) { return (end + blockSize - 1) / blockSize * blockSize; }

size_t systemPageSize() {
  static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

// A file that may grow is mapped at first this far, and then twice as far as it was each time it
// outgrows its mapping, within the range reserved for it. Cutting the file back makes the system
// unmap what the mapping holds past the new end, so the mapping is kept near the file's size.
constexpr int64_t kFirstMapping = 1 << 20;

size_t roundUpToPages(int64_t bytes) {
  const size_t page = systemPageSize();
  return (static_cast<size_t>(std::max<int64_t>(bytes, 1)) + page - 1) / page * page;
}

// The mappings open in this process, for the SIGBUS handler: it may only look at plain memory.
// A process holds a few databases at most (one for the console; tests open more, one at a time).
struct KnownMapping {
  uintptr_t base = 0;
  size_t length = 0;
  char name[256] = {};
};
std::array<KnownMapping, 32> knownMappings;
const char* faultProgram = "ftindex";
int faultStatus = 255;

void remember(const unsigned char* base, size_t length, const std::string& name) {
  for (KnownMapping& known : knownMappings) {
    if (known.base != 0) continue;
    std::snprintf(known.name, sizeof known.name, "%s", name.c_str());
    known.length = length;
    known.base = reinterpret_cast<uintptr_t>(base);
    return;
  }
}

void forget(const unsigned char* base) {
  for (KnownMapping& known : knownMappings)
    if (known.base == reinterpret_cast<uintptr_t>(base)) known.base = 0;
}

void writeAll(const char* text) {
  for (size_t left = std::strlen(text); left > 0;) {
    ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) return;
    text += n;
    left -= n;
  }
}

void onMappingFault(int, siginfo_t* info, void*) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (const KnownMapping& known : knownMappings) {
    if (known.base == 0 || at < known.base || at - known.base >= known.length) continue;
    writeAll(faultProgram);
    writeAll(": ");
    writeAll(known.name);
    writeAll(" was cut short by another process\n");
    ::_exit(faultStatus);
  }
  // Not a mapped file's fault: a bug, which must end as SIGBUS does.
  ::signal(SIGBUS, SIG_DFL);
}

}  // namespace

void handleMappingFaults(const char* program, int status) {
  faultProgram = program;
  faultStatus = status;
  struct sigaction action = {};
  action.sa_sigaction = onMappingFault;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, nullptr);
}

MappedFile::MappedFile(File&& file, Access access) : file_(std::move(file)), access_(access) {
  std::optional<FileFacts> facts = file_.examine();
  if (!facts) failed(Status::Action::Examine, file_.name());
  id_ = facts->id;
  blockSize_ = facts->blockSize;
  size_ = allocated_ = facts->size;
  // A file that this program may grow is given the address range of all it can grow to, so that
  // its mapping never moves while it grows over that range; one that it only reads, its size.
  const bool grows = access_ != Access::Read;
  reserved_ = roundUpToPages(grows ? std::max(size_, kMaxFileBytes + 1) : size_);
  void* range = ::mmap(nullptr, reserved_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED) failed(Status::Action::Map, file_.name());
  base_ = static_cast<unsigned char*>(range);
  if (!mapFile(grows ? roundUpToPages(std::max(size_, kFirstMapping)) : reserved_)) {
    const int error = errno;
    ::munmap(base_, reserved_);  // no destructor runs for a constructor that fails
    errno = error;
    failed(Status::Action::Map, file_.name());
  }
  remember(base_, reserved_, file_.name());
}

bool MappedFile::mapFile(size_t length) {
  // Only the part not yet mapped is mapped, at its own offset in the file: the pages of the part
  // already mapped stay in place, with whatever this run has touched of them.
  const int protection = access_ == Access::Store ? PROT_READ | PROT_WRITE : PROT_READ;
  if (::mmap(base_ + mapped_, length - mapped_, protection, MAP_SHARED | MAP_FIXED, file_.fd(),
             static_cast<off_t>(mapped_)) == MAP_FAILED)
    return false;
  // The tree and the postings are reached by descents and list offsets, not in file order: a
  // page that is not in memory is read from the disk alone, without the read-ahead that would
  // bring its neighbours, which a run seldom needs. Only advice: a refusal changes nothing but
  // speed.
  if (access_ == Access::Store) ::madvise(base_ + mapped_, length - mapped_, MADV_RANDOM);
  mapped_ = length;
  return true;
}

void MappedFile::mapThrough(int64_t end) {
  if (end <= static_cast<int64_t>(mapped_)) return;
  if (!mapFile(std::min(reserved_, roundUpToPages(std::max(end, 2 * static_cast<int64_t>(mapped_))))))
    failed(Status::Action::Map, file_.name());
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : file_(std::move(other.file_)),
      id_(other.id_),
      blockSize_(other.blockSize_),
      access_(other.access_),
      base_(std::exchange(other.base_, nullptr)),
      reserved_(std::exchange(other.reserved_, 0)),
      mapped_(std::exchange(other.mapped_, 0)),
      size_(std::exchange(other.size_, 0)),
      allocated_(std::exchange(other.allocated_, 0)),
      ahead_(std::exchange(other.ahead_, false)),
      watcher_(std::exchange(other.watcher_, nullptr)),
      watchedBelow_(std::exchange(other.watchedBelow_, 0)),
      changes_(other.changes_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    unmap();
    file_ = std::move(other.file_);
    id_ = other.id_;
    blockSize_ = other.blockSize_;
    access_ = other.access_;
    base_ = std::exchange(other.base_, nullptr);
    reserved_ = std::exchange(other.reserved_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
    size_ = std::exchange(other.size_, 0);
    allocated_ = std::exchange(other.allocated_, 0);
    ahead_ = std::exchange(other.ahead_, false);
    watcher_ = std::exchange(other.watcher_, nullptr);
    watchedBelow_ = std::exchange(other.watchedBelow_, 0);
    changes_ = other.changes_;
  }
  return *this;
}

MappedFile::~MappedFile() { unmap(); }

bool MappedFile::cutShort() const {
  const std::optional<FileFacts> facts = file_.examine();
  return facts && facts->size < size_;
}

size_t MappedFile::readAt(int64_t offset, void* buf, size_t n) const {
  if (offset < 0 || offset >= size_) return 0;
  const size_t got = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size_ - offset));
  std::memcpy(buf, base_ + offset, got);
  return got;
}

unsigned char* MappedFile::change(int64_t offset, size_t n) {
  assert(access_ == Access::Store && offset >= 0);
  ++changes_;
  if (fault::writeFails()) failed(Status::Action::Write, file_.name());
  tell(offset, n);
  if (fault::writeFails()) failed(Status::Action::Write, file_.name());
  const int64_t end = offset + static_cast<int64_t>(n);
  if (end > size_) growTo(end);
  return base_ + offset;
}

void MappedFile::moveDown(int64_t offset, size_t n, size_t moved) {
  assert(access_ == Access::Store && bytes(offset, n + moved));
  ++changes_;
  if (fault::writeFails()) failed(Status::Action::Write, file_.name());
  tell(offset, n + moved);
  if (fault::writeFails()) failed(Status::Action::Write, file_.name());
  // In two halves with the hook between them, as a kill in the middle of the move would leave
  // it. The second half's bytes lie past every byte the first one writes.
  unsigned char* to = base_ + offset;
  const unsigned char* from = to + n;
  const size_t half = moved / 2;
  std::memmove(to, from, half);
  if (fault::writeFails()) failed(Status::Action::Write, file_.name());
  std::memmove(to + half, from + half, moved - half);
}

void MappedFile::writeAt(int64_t offset, const void* data, size_t n) {
  assert(writable() && offset >= 0);
  if (access_ == Access::Store) {
    unsigned char* at = change(offset, n);
    if (n > 0) std::memcpy(at, data, n);
    return;
  }
  ++changes_;
  const int64_t end = offset + static_cast<int64_t>(n);
  if (end > static_cast<int64_t>(reserved_)) {
    errno = EFBIG;
    failed(Status::Action::Write, file_.name());
  }
  tell(offset, n);
  file_.writeAt(offset, data, n);
  if (n == 0 || end <= size_) return;
  mapThrough(end);
  size_ = allocated_ = end;
}

void MappedFile::truncate(int64_t length) {
  ++changes_;
  if (length > static_cast<int64_t>(reserved_)) {
    errno = EFBIG;
    failed(Status::Action::Truncate, file_.name());
  }
  if (watcher_ && std::min(length, size_) < watchedBelow_) watcher_->beforeResize(*this, length);
  file_.truncate(length);
  mapThrough(length);
  size_ = allocated_ = length;
}

void MappedFile::growTo(int64_t end) {
  const int64_t limit = std::min(static_cast<int64_t>(reserved_), kMaxFileBytes);
  if (end > limit) {
    errno = EFBIG;
    failed(Status::Action::Write, file_.name());
  }
  if (end > allocated_) {
    int64_t wanted = ahead_ ? std::min(endOfBlock(end, blockSize_), limit) : end;
    bool done = file_.allocate(allocated_, wanted - allocated_);
    // More than the change needs may be refused where the change alone would not be.
    if (!done && wanted > end) {
      wanted = end;
      done = file_.allocate(allocated_, wanted - allocated_);
    }
    if (!done) {
      const int error = errno;
      ::ftruncate(file_.fd(), allocated_);  // whatever part of the way the file grew
      errno = error;
      failed(Status::Action::Write, file_.name());
    }
    allocated_ = wanted;
  }
  mapThrough(end);
  size_ = end;
}

void MappedFile::allocateAhead(bool on) {
  ahead_ = on;
  if (!on) releaseAhead();
}

void MappedFile::releaseAhead() {
  if (allocated_ > size_ && ::ftruncate(file_.fd(), size_) != 0) return;
  allocated_ = size_;
}

void MappedFile::close() {
  unmap();
  file_.close();
}

void MappedFile::sync() const {
  file_.sync();
}

void MappedFile::unmap() {
  if (!base_) return;
  // On every path out, errors included: the file is left exactly as long as this program made it.
  releaseAhead();
  forget(base_);
  ::munmap(base_, reserved_);
  base_ = nullptr;
  reserved_ = mapped_ = 0;
}

}  // namespace ftindex::io
