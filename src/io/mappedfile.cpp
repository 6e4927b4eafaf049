#include "io/mappedfile.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "common/fatal.h"
#include "io/fault.h"

namespace ftindex::io {
namespace {

// Allocating ahead takes this much more than a change needs: a command's growth (a document's
// new keys and moved lists, its page splits) then costs one or two allocations per file, while a
// crash leaves no more than this of allocated zeros past the end of the file.
constexpr int64_t kAllocationStep = 64 * 1024;

size_t systemPageSize() {
  static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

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
  if (!facts) failed("examine", file_.name());
  id_ = facts->id;
  size_ = allocated_ = facts->size;
  // A file that this program may grow is given the whole range it can grow to, so that the
  // mapping never moves; one that it only reads, just its size.
  mapped_ = roundUpToPages(access_ == Access::Read ? size_ : std::max(size_, kMaxFileBytes + 1));
  const int protection = access_ == Access::Store ? PROT_READ | PROT_WRITE : PROT_READ;
  void* base = ::mmap(nullptr, mapped_, protection, MAP_SHARED, file_.fd(), 0);
  if (base == MAP_FAILED) failed("map", file_.name());
  base_ = static_cast<unsigned char*>(base);
  remember(base_, mapped_, file_.name());
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : file_(std::move(other.file_)),
      id_(other.id_),
      access_(other.access_),
      base_(std::exchange(other.base_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      size_(std::exchange(other.size_, 0)),
      allocated_(std::exchange(other.allocated_, 0)),
      ahead_(std::exchange(other.ahead_, false)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    unmap();
    file_ = std::move(other.file_);
    id_ = other.id_;
    access_ = other.access_;
    base_ = std::exchange(other.base_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    size_ = std::exchange(other.size_, 0);
    allocated_ = std::exchange(other.allocated_, 0);
    ahead_ = std::exchange(other.ahead_, false);
  }
  return *this;
}

MappedFile::~MappedFile() { unmap(); }

size_t MappedFile::readAt(int64_t offset, void* buf, size_t n) const {
  if (offset < 0 || offset >= size_) return 0;
  const size_t got = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size_ - offset));
  std::memcpy(buf, base_ + offset, got);
  return got;
}

unsigned char* MappedFile::change(int64_t offset, size_t n) {
  if (fault::writeFails()) failed("write", file_.name());
  const int64_t end = offset + static_cast<int64_t>(n);
  if (end > size_) growTo(end);
  return base_ + offset;
}

void MappedFile::writeAt(int64_t offset, const void* data, size_t n) {
  if (access_ == Access::Store) {
    unsigned char* at = change(offset, n);
    if (n > 0) std::memcpy(at, data, n);
    return;
  }
  const int64_t end = offset + static_cast<int64_t>(n);
  if (end > static_cast<int64_t>(mapped_)) {
    errno = EFBIG;
    failed("write", file_.name());
  }
  file_.writeAt(offset, data, n);
  if (n > 0) size_ = allocated_ = std::max(size_, end);
}

void MappedFile::truncate(int64_t length) {
  if (length > static_cast<int64_t>(mapped_)) {
    errno = EFBIG;
    failed("truncate", file_.name());
  }
  file_.truncate(length);
  size_ = allocated_ = length;
}

void MappedFile::growTo(int64_t end) {
  const int64_t limit = std::min(static_cast<int64_t>(mapped_), kMaxFileBytes);
  if (end > limit) {
    errno = EFBIG;
    failed("write", file_.name());
  }
  if (end > allocated_) {
    int64_t wanted = ahead_ ? std::min(std::max(end, allocated_ + kAllocationStep), limit) : end;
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
      failed("write", file_.name());
    }
    allocated_ = wanted;
  }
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
  if (::fsync(file_.fd()) != 0) failed("sync", file_.name());
}

void MappedFile::unmap() {
  if (!base_) return;
  // On every path out, errors included: the file is left exactly as long as this program made it.
  releaseAhead();
  forget(base_);
  ::munmap(base_, mapped_);
  base_ = nullptr;
  mapped_ = 0;
}

}  // namespace ftindex::io
