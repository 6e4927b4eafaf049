#include "db/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <limits>

#include "util/crc32c.h"
#include "util/fault.h"
#include "util/le.h"

namespace ftindex {
namespace {

constexpr char kMagic[8] = {'F', 'T', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr int64_t kPiece = 64;  // the unit in which original bytes are kept
constexpr int64_t kRecordHeader = 16;
constexpr int64_t kGrowth = 4096;
// Until a unit has written its header every change must be told, appends too.
constexpr int64_t kEverything = std::numeric_limits<int64_t>::max();

int64_t padded(int64_t n) { return (n + 7) / 8 * 8; }

uint64_t get64(const unsigned char* p) {
  return static_cast<uint32_t>(io::get32(p)) | uint64_t(static_cast<uint32_t>(io::get32(p + 4))) << 32;
}

void put64(unsigned char* p, uint64_t v) {
  io::put32(p, static_cast<int32_t>(static_cast<uint32_t>(v)));
  io::put32(p + 4, static_cast<int32_t>(static_cast<uint32_t>(v >> 32)));
}

uint32_t sizesChecksum(const unsigned char* header) { return crc32c(header + 16, 32); }

bool hasMagic(const unsigned char* header) { return std::memcmp(header, kMagic, sizeof kMagic) == 0; }

Status damaged(const std::string& path, const char* what) {
  return Status::corrupted(format("%s: damaged - %s\n", path.c_str(), what));
}

}  // namespace

Status Journal::open(const std::string& path) {
  path_ = path;
  std::optional<io::File> f = io::File::open(path, io::File::Mode::Update);
  if (!f && errno == ENOENT) f = io::File::open(path, io::File::Mode::Create);
  if (!f) {
    const int error = errno;
    return Status::ioError(format("cannot open %s: %s\n", path.c_str(), std::strerror(error)), path, error);
  }
  return statusOf([&] { file_ = io::MappedFile(std::move(*f), io::MappedFile::Access::Store); });
}

bool Journal::isHot(const std::string& path) {
  std::optional<io::File> f = io::File::open(path, io::File::Mode::ReadOnly);
  unsigned char magic[sizeof kMagic];
  return f && f->readAt(0, magic, sizeof magic) == sizeof magic && hasMagic(magic);
}

void Journal::keep(const Files& files) {
  files_ = files;
  std::array<int64_t, kFiles> everything;
  everything.fill(kEverything);
  watchFrom(everything);
}

bool Journal::current() const {
  struct stat atPath;
  return file_.isOpen() && ::stat(path_.c_str(), &atPath) == 0 &&
         file_.id().inode == static_cast<uint64_t>(atPath.st_ino) &&
         file_.id().device == static_cast<uint64_t>(atPath.st_dev);
}

bool Journal::hot() const {
  const unsigned char* header = file_.bytes(0, JOURNALHEADERSIZE);
  return header && hasMagic(header);
}

int Journal::indexOf(const io::MappedFile& file) const {
  for (int i = 0; i < kFiles; ++i)
    if (files_[i] == &file) return i;
  assert(false && "a change to a file the journal does not keep");
  return -1;
}

void Journal::watchFrom(const std::array<int64_t, kFiles>& marks) {
  for (int i = 0; i < kFiles; ++i)
    if (files_[i]) files_[i]->watch(this, marks[i]);
}

void Journal::begin() {
  assert(!inUnit_);
  // Still hot only where undoing a unit failed: its records are all that can put the files back.
  if (hot()) raise(Status::refused(format("%s holds an interrupted change that could not be undone\n", path_.c_str())));
  inUnit_ = true;
  started_ = false;
}

void Journal::start() {
  if (changes_ && !changes_->raise()) {
    const int error = errno;
    raise(Status::ioError(format("cannot write %s: %s\n", changes_->path().c_str(), std::strerror(error)),
                          changes_->path(), error));
  }
  for (int i = 0; i < kFiles; ++i) sizes_[i] = files_[i] ? files_[i]->size() : 0;
  unsigned char* header = file_.change(0, JOURNALHEADERSIZE);
  std::memset(header + 8, 0, JOURNALHEADERSIZE - 8);
  for (int i = 0; i < kFiles; ++i) put64(header + 16 + 8 * i, static_cast<uint64_t>(sizes_[i]));
  io::put32(header + 12, static_cast<int32_t>(sizesChecksum(header)));
  std::memcpy(file_.change(0, sizeof kMagic), kMagic, sizeof kMagic);
  header_ = header;
  end_ = JOURNALHEADERSIZE;
  records_ = 0;
  for (int i = 0; i < kFiles; ++i) {
    const size_t words = static_cast<size_t>((sizes_[i] + 64 * kPiece - 1) / (64 * kPiece));
    if (kept_[i].size() < words) kept_[i].resize(words, 0);
  }
  started_ = true;
  watchFrom(sizes_);
}

void Journal::beforeChange(const io::MappedFile& file, int64_t offset, size_t n) {
  if (!inUnit_) return;
  if (!started_) start();
  const int index = indexOf(file);
  // What the unit found of the file and has not cut off since; a cut kept the rest.
  const int64_t held = std::min(sizes_[index], file.size());
  const int64_t end = std::min(offset + static_cast<int64_t>(n), held);
  if (offset >= end) return;
  markPieces(index, offset / kPiece, (end - 1) / kPiece, [&](int64_t from, int64_t to) {
    const int64_t at = from * kPiece;
    keepBytes(index, at, static_cast<size_t>(std::min((to + 1) * kPiece, held) - at));
  });
}

void Journal::beforeResize(const io::MappedFile& file, int64_t length) {
  if (!inUnit_) return;
  if (!started_) start();
  const int index = indexOf(file);
  const int64_t held = std::min(sizes_[index], file.size());
  if (length < held) keepBytes(index, length, static_cast<size_t>(held - length));
}

void Journal::beforeMoveDown(const io::MappedFile& file, int64_t offset, size_t n, size_t moved) {
  if (!inUnit_) return;
  if (!started_) start();
  const int index = indexOf(file);
  const int64_t end = offset + static_cast<int64_t>(n + moved);
  if (offset >= std::min(sizes_[index], file.size())) return;  // bytes the unit made: nothing to keep
  if (end > std::min(sizes_[index], file.size())) {  // reaching past what the unit found: kept as a change
    beforeChange(file, offset, n + moved);
    return;
  }
  keepBytes(index, offset, n, moved);
  forgetPieces(index, offset, end);
}

void Journal::forgetPieces(int index, int64_t from, int64_t to) {
  // A word of bits at a time: a move may carry a long list's tail.
  const int64_t first = from / kPiece, last = (to - 1) / kPiece;
  for (int64_t word = first / 64; word <= last / 64; ++word) {
    const int low = word == first / 64 ? static_cast<int>(first % 64) : 0;
    const int high = word == last / 64 ? static_cast<int>(last % 64) : 63;
    const uint64_t bits = (high == 63 ? ~uint64_t(0) : (uint64_t(1) << (high + 1)) - 1) & ~((uint64_t(1) << low) - 1);
    kept_[index][static_cast<size_t>(word)] &= ~bits;
  }
}

template <typename Keep>
void Journal::markPieces(int index, int64_t first, int64_t last, Keep keep) {
  std::vector<uint64_t>& kept = kept_[index];
  int64_t runFrom = -1;
  for (int64_t piece = first; piece <= last; ++piece) {
    uint64_t& word = kept[static_cast<size_t>(piece / 64)];
    const uint64_t bit = uint64_t(1) << (piece % 64);
    const bool fresh = (word & bit) == 0;
    if (fresh) {
      if (word == 0) taken_.push_back({index, static_cast<size_t>(piece / 64)});
      word |= bit;
      if (runFrom < 0) runFrom = piece;
    }
    if (runFrom >= 0 && (!fresh || piece == last)) {
      keep(runFrom, fresh ? piece : piece - 1);
      runFrom = -1;
    }
  }
}

void Journal::keepBytes(int index, int64_t offset, size_t n, size_t moved) {
  const int64_t length = static_cast<int64_t>(n);
  const int64_t recordEnd = end_ + kRecordHeader + padded(length);
  if (recordEnd > file_.size()) grow(recordEnd);
  unsigned char* record = file_.change(end_, static_cast<size_t>(recordEnd - end_));
  io::put32(record, index);
  io::put32(record + 4, static_cast<int32_t>(offset));
  io::put32(record + 8, static_cast<int32_t>(length));
  io::put32(record + 12, static_cast<int32_t>(moved));
  files_[index]->readAt(offset, record + kRecordHeader, n);
  std::memset(record + kRecordHeader + length, 0, static_cast<size_t>(padded(length) - length));
  // The count goes up only once the record is whole: a kill before leaves it out, and the change
  // it keeps was not made either. A store where start() put the header: the journal's mapping
  // never moves, and the record itself was the write that could fail.
  io::put32(header_ + 8, static_cast<int32_t>(++records_));
  end_ = recordEnd;
}

void Journal::grow(int64_t needed) {
  // By whole blocks of the file system, kept from one unit to the next for the run: a run grows
  // its journal to the largest unit's size once, and asks no more than that of a limit on the
  // size of files or of a full disk.
  file_.change((needed + kGrowth - 1) / kGrowth * kGrowth - 1, 1);
}

void Journal::commit() {
  assert(inUnit_);
  for (io::MappedFile* file : files_)
    if (file) file->allocateAhead(false);
  finish();
}

void Journal::rollback() {
  assert(inUnit_);
  io::fault::Suspended unhooked;
  inUnit_ = false;  // the undoing is not a change to keep
  for (io::MappedFile* file : files_)
    if (file) file->allocateAhead(false);
  if (started_) undo();
  finish();
}

Status Journal::checkRecords() const {
  const unsigned char* header = file_.bytes(0, JOURNALHEADERSIZE);
  if (!header) return damaged(path_, "shorter than its header");
  if (static_cast<uint32_t>(io::get32(header + 12)) != sizesChecksum(header))
    return damaged(path_, "the sizes in its header fail their checksum");
  for (int i = 0; i < kFiles; ++i)
    if (get64(header + 16 + 8 * i) > static_cast<uint64_t>(io::kMaxFileBytes))
      return damaged(path_, "a file size past the limit");
  const uint32_t count = static_cast<uint32_t>(io::get32(header + 8));
  int64_t at = JOURNALHEADERSIZE;
  for (uint32_t r = 0; r < count; ++r) {
    const unsigned char* record = file_.bytes(at, kRecordHeader);
    if (!record) return damaged(path_, "a record past its end");
    const int32_t index = io::get32(record), offset = io::get32(record + 4), length = io::get32(record + 8),
                  moved = io::get32(record + 12);
    if (index < 0 || index >= kFiles || offset < 0 || length < 0 || moved < 0 ||
        static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) + static_cast<uint64_t>(moved) >
            get64(header + 16 + 8 * index))
      return damaged(path_, "a record outside its file");
    if (moved > 0 && (!files_[index] || !files_[index]->storesInPlace()))
      return damaged(path_, "a record of a move in a file that is not changed in place");
    if (!file_.bytes(at + kRecordHeader, static_cast<size_t>(padded(length))))
      return damaged(path_, "a record past its end");
    at += kRecordHeader + padded(length);
  }
  return Status();
}

void Journal::undo() {
  const unsigned char* header = file_.bytes(0, JOURNALHEADERSIZE);
  for (int i = 0; i < kFiles; ++i) {
    const int64_t size = static_cast<int64_t>(get64(header + 16 + 8 * i));
    if (files_[i] && files_[i]->size() != size) files_[i]->truncate(size);
  }
  std::vector<int64_t> records;
  const uint32_t count = static_cast<uint32_t>(io::get32(header + 8));
  for (int64_t at = JOURNALHEADERSIZE; records.size() < count;
       at += kRecordHeader + padded(io::get32(file_.bytes(at + 8, 4))))
    records.push_back(at);
  for (auto at = records.rbegin(); at != records.rend(); ++at) {
    const unsigned char* record = file_.bytes(*at, kRecordHeader);
    io::MappedFile& file = *files_[io::get32(record)];
    const int64_t offset = io::get32(record + 4);
    const size_t length = static_cast<size_t>(io::get32(record + 8)), moved = static_cast<size_t>(io::get32(record + 12));
    if (moved > 0) {
      unsigned char* span = file.change(offset, length + moved);
      std::memmove(span + length, span, moved);
    }
    file.writeAt(offset, record + kRecordHeader, length);
  }
}

Status Journal::undoInterrupted() {
  if (Status damage = checkRecords(); !damage.ok()) return damage;
  const unsigned char* header = file_.bytes(0, JOURNALHEADERSIZE);
  for (int i = 0; i < kFiles; ++i) {
    const int64_t size = static_cast<int64_t>(get64(header + 16 + 8 * i));
    const bool unchanged = files_[i] ? files_[i]->size() == size : size == 0;
    if (!unchanged && (!files_[i] || !files_[i]->writable()))
      return Status::refused(format("cannot undo the interrupted change in %s: a file it changed can't be written\n",
                                    path_.c_str()));
  }
  return statusOf([&] {
    io::fault::Suspended unhooked;
    undo();
    finish();
  });
}

void Journal::finish() {
  if (hot()) std::memset(file_.change(0, sizeof kMagic), 0, sizeof kMagic);
  for (const auto& [index, word] : taken_) kept_[index][word] = 0;
  taken_.clear();
  inUnit_ = started_ = false;
  std::array<int64_t, kFiles> everything;
  everything.fill(kEverything);
  watchFrom(everything);
}

bool Journal::close() {
  const bool remove = file_.writable() && !hot();
  closeKeepingFile();
  return remove && ::unlink(path_.c_str()) == 0;
}

void Journal::closeKeepingFile() {
  for (io::MappedFile* file : files_)
    if (file) file->watch(nullptr, 0);
  files_ = {};
  file_.close();
}

}  // namespace ftindex
