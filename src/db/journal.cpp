#include "db/journal.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <limits>

#include "util/fault.h"

namespace ftindex {
namespace {

using journal::kHeaderSize;
constexpr int64_t kPiece = 64;  // the size of the pieces in which original bytes are kept
constexpr int64_t kGrowth = 4096;
// Until a transaction has written its header every change must be told, appends too.
constexpr int64_t kEverything = std::numeric_limits<int64_t>::max();

// Stores the 8 bytes of `word` at `at` (8-aligned) as one store, after every store before it and
// before every store after it: a kill at any instant leaves either the old word or the new one,
// and never the new one before what it counts, nor what it allows before the word.
void storeInOrder(unsigned char* at, uint64_t word) {
  assert(reinterpret_cast<uintptr_t>(at) % alignof(uint64_t) == 0);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t*>(at)).store(word, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

}  // namespace

Status Journal::open(const io::Directory& at) {
  path_ = at.pathOf(JOURNALFILE);
  dir_ = at.reopen();
  if (!dir_) return io::entryFailure(Status::Action::Open, path_, errno);
  std::optional<io::File> f = dir_->openEntry(JOURNALFILE, io::File::Mode::Update);
  const bool created = !f && errno == ENOENT;
  if (created) f = dir_->openEntry(JOURNALFILE, io::File::Mode::CreateNew);
  if (!f) return io::entryFailure(Status::Action::Open, path_, errno);
  Status opened = statusOf([&] {
    // A new journal, one whose creation was stopped or one a build before the checksums left gets
    // the header of no transaction by one write, so that no instant leaves a header of zeros, which
    // would read as damage.
    unsigned char head[kHeaderSize];
    const size_t got = f->readAt(0, head, sizeof head);
    const std::string_view read(reinterpret_cast<const char*>(head), got);
    const std::array<unsigned char, kHeaderSize> ended = journal::endedHeader();
    if (journal::stateOf(read) == journal::State::None &&
        (got < sizeof head || std::memcmp(head, ended.data(), 8) != 0))
      f->writeAt(0, ended.data(), ended.size());
    file_ = io::MappedFile(std::move(*f), io::MappedFile::Access::Store);
  });
  if (!opened.ok() && created) dir_->removeEntry(JOURNALFILE);  // a journal this open made, but could not start
  return opened;
}

namespace {

// The first bytes of the journal in `at`, up to a header's; nullopt when it is there but can't be
// read (errno tells why), and nothing when it is not there.
std::optional<std::string> headOf(const io::Directory& at) {
  std::optional<io::File> f = at.openEntry(JOURNALFILE, io::File::Mode::ReadOnly);
  if (!f) return errno == ENOENT ? std::optional<std::string>("") : std::nullopt;
  std::string head(kHeaderSize, '\0');
  // Dropped for errno, which the failed read left: the caller says the journal can't be read.
  if (!statusOf([&] { head.resize(f->readAt(0, head.data(), head.size())); }).ok()) return std::nullopt;
  return head;
}

// The journal can't be trusted: it can't be read, for the system's `error`.
Status unreadable(int error) {
  return Status::corrupted(Status::Condition::JournalUnreadable, Status::Facts{.systemError = error});
}

}  // namespace

journal::State Journal::stateAt(const io::Directory& at) {
  // A journal that is there but can't be read may hold anything.
  const std::optional<std::string> head = headOf(at);
  return head ? journal::stateOf(*head) : journal::State::Damaged;
}

Status Journal::whyDamagedAt(const io::Directory& at) {
  const std::optional<std::string> head = headOf(at);
  return head ? journal::whyDamaged(*head) : unreadable(errno);
}

void Journal::keep(const Files& files) {
  files_ = files;
  std::array<int64_t, kFiles> everything;
  everything.fill(kEverything);
  watchFrom(everything);
}

bool Journal::current() const {
  if (!file_.isOpen() || !dir_) return false;
  const std::optional<io::FileFacts> atPath = dir_->examineEntry(JOURNALFILE);
  return atPath && atPath->id == file_.id();
}

bool Journal::hot() const { return journal::stateOf(bytes().substr(0, kHeaderSize)) == journal::State::Hot; }

std::string_view Journal::bytes() const {
  const size_t size = static_cast<size_t>(file_.size());
  return std::string_view(reinterpret_cast<const char*>(file_.bytes(0, size)), size);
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
  assert(!inTransaction_);
  // Still hot only where undoing a transaction failed: its records are all that can put the files
  // back.
  if (hot()) raise(Status::refused(Status::Condition::JournalStillHot, Status::Facts{.file = path_}));
  inTransaction_ = true;
  started_ = false;
}

journal::FileStates Journal::filesNow() const {
  journal::FileStates now;
  for (int i = 0; i < kFiles; ++i)
    if (files_[i] && files_[i]->isOpen()) now[i] = journal::FileState{true, files_[i]->id(), files_[i]->size()};
  return now;
}

void Journal::start() {
  assert(inTransaction_ && !started_);
  if (changes_ && !changes_->raise()) raise(io::entryFailure(Status::Action::Write, changes_->path(), errno));
  const journal::FileStates start = filesNow();
  for (int i = 0; i < kFiles; ++i) sizes_[i] = start[i].size;
  unsigned char* header = file_.change(0, kHeaderSize);
  journal::writeStart(header, start);
  storeInOrder(header + journal::kCountAt, journal::countWord(0));
  storeInOrder(header, journal::stateWord(journal::State::Hot));
  header_ = header;
  end_ = kHeaderSize;
  records_ = 0;
  for (int i = 0; i < kFiles; ++i) {
    const size_t words = static_cast<size_t>((sizes_[i] + 64 * kPiece - 1) / (64 * kPiece));
    if (kept_[i].size() < words) kept_[i].resize(words, 0);
  }
  started_ = true;
  watchFrom(sizes_);
}

void Journal::beforeChange(const io::MappedFile& file, int64_t offset, size_t n) {
  if (!inTransaction_) return;
  if (!started_) start();
  const int index = indexOf(file);
  // What the transaction found of the file and has not cut off since; a cut kept the rest.
  const int64_t held = std::min(sizes_[index], file.size());
  const int64_t end = std::min(offset + static_cast<int64_t>(n), held);
  if (offset >= end) return;
  markPieces(index, offset / kPiece, (end - 1) / kPiece, [&](int64_t from, int64_t to) {
    const int64_t at = from * kPiece;
    keepBytes(index, at, static_cast<size_t>(std::min((to + 1) * kPiece, held) - at));
  });
}

void Journal::beforeResize(const io::MappedFile& file, int64_t length) {
  if (!inTransaction_) return;
  if (!started_) start();
  const int index = indexOf(file);
  const int64_t held = std::min(sizes_[index], file.size());
  if (length < held) keepBytes(index, length, static_cast<size_t>(held - length));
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

void Journal::keepBytes(int index, int64_t offset, size_t n) {
  // Only bytes the file held when the transaction began are kept, and the records follow one
  // another from the header on, each at a multiple of 8, as a reader walks them.
  assert(started_ && n > 0 && offset >= 0 && offset + static_cast<int64_t>(n) <= sizes_[index]);
  assert(end_ >= journal::kHeaderSize && end_ % 8 == 0);
  const int64_t recordEnd = end_ + journal::recordSize(n);
  if (recordEnd > file_.size()) grow(recordEnd);
  unsigned char* record = file_.change(end_, static_cast<size_t>(recordEnd - end_));
  [[maybe_unused]] const size_t kept = files_[index]->readAt(offset, record + journal::kRecordHeaderSize, n);
  assert(kept == n);
  journal::sealRecord(record, index, offset, n);
  // Counted only once it is whole: a kill before leaves it out, and the change it keeps was not
  // made either. A store where start() put the header: the journal's mapping never moves, and
  // the record itself was the write that could fail.
  assert(recordEnd <= file_.size() && journal::sealed(record, n));
  storeInOrder(header_ + journal::kCountAt, journal::countWord(++records_));
  end_ = recordEnd;
}

void Journal::grow(int64_t needed) {
  // By whole blocks of the file system, kept from one transaction to the next for the run: a run
  // grows its journal to the largest transaction's size once, and asks no more than that of a limit
  // on the size of files or of a full disk.
  file_.change((needed + kGrowth - 1) / kGrowth * kGrowth - 1, 1);
}

void Journal::commit() {
  assert(inTransaction_);
  for (io::MappedFile* file : files_)
    if (file) file->allocateAhead(false);
  finish();
}

void Journal::rollback() {
  assert(inTransaction_);
  io::fault::Suspended unhooked;
  inTransaction_ = false;  // the undoing is not a change to keep
  for (io::MappedFile* file : files_)
    if (file) file->allocateAhead(false);
  if (started_) {
    // This transaction's own records, over the files it kept: only damage done meanwhile by a
    // process that ignores the lock could make them unreadable, and then nothing is written.
    Result<journal::Undo> undo = journal::readUndo(bytes(), filesNow());
    if (!undo.ok()) raise(undo.status());
    apply(*undo);
  }
  finish();
}

namespace {

// Ok when `journal`, which is hot, can be undone over `files` (checkAt).
Status checkInterrupted(std::string_view journal, const Journal::Files& files, const journal::Floors& floors) {
  journal::FileStates now;
  std::array<std::string_view, Journal::kFiles> contents;
  for (int i = 0; i < Journal::kFiles; ++i) {
    if (!files[i] || !files[i]->isOpen()) continue;
    const size_t size = static_cast<size_t>(files[i]->size());
    now[i] = journal::FileState{true, files[i]->id(), files[i]->size()};
    contents[i] = std::string_view(reinterpret_cast<const char*>(files[i]->bytes(0, size)), size);
  }
  Result<journal::Undo> undo = journal::readUndo(journal, now);
  if (!undo.ok()) return undo.status();
  return journal::checkSizes(*undo, now, contents, floors);
}

}  // namespace

Status Journal::checkAt(const io::Directory& at, const Files& files, const journal::Floors& floors) {
  std::optional<io::File> f = at.openEntry(JOURNALFILE, io::File::Mode::ReadOnly);
  if (!f) return unreadable(errno);
  return statusOf([&] {
    const io::MappedFile journal(std::move(*f), io::MappedFile::Access::Read);
    const size_t size = static_cast<size_t>(journal.size());
    const std::string_view bytes(reinterpret_cast<const char*>(journal.bytes(0, size)), size);
    if (journal::stateOf(bytes.substr(0, kHeaderSize)) != journal::State::Hot)
      raise(Status::corrupted(Status::Condition::JournalHeaderDamaged));
    raiseUnlessOk(checkInterrupted(bytes, files, floors));
  });
}

void Journal::apply(const journal::Undo& undo) {
  for (int i = 0; i < kFiles; ++i)
    if (undo.sizes[i] >= 0 && files_[i]->size() != undo.sizes[i]) files_[i]->truncate(undo.sizes[i]);
  for (auto record = undo.records.rbegin(); record != undo.records.rend(); ++record)
    files_[record->file]->writeAt(record->offset, record->bytes.data(), record->bytes.size());
}

Status Journal::undoInterrupted(const journal::Floors& floors) {
  if (Status trusted = checkInterrupted(bytes(), files_, floors); !trusted.ok()) return trusted;
  const journal::Undo undo = *journal::readUndo(bytes(), filesNow());
  for (int i = 0; i < kFiles; ++i)
    if (undo.sizes[i] >= 0 && !files_[i]->writable() &&
        (files_[i]->size() != undo.sizes[i] ||
         std::ranges::any_of(undo.records, [&](const journal::Record& r) { return r.file == i; })))
      return Status::refused(Status::Condition::CannotUndo, Status::Facts{.file = path_});
  if (changes_ && !changes_->raise()) return io::entryFailure(Status::Action::Write, changes_->path(), errno);
  return statusOf([&] {
    io::fault::Suspended unhooked;
    apply(undo);
    finish();
  });
}

void Journal::finish() {
  if (hot()) storeInOrder(file_.change(0, sizeof(uint64_t)), journal::stateWord(journal::State::None));
  for (const auto& [index, word] : taken_) kept_[index][word] = 0;
  taken_.clear();
  inTransaction_ = started_ = false;
  std::array<int64_t, kFiles> everything;
  everything.fill(kEverything);
  watchFrom(everything);
}

bool Journal::close() {
  const bool remove = file_.writable() && !hot();
  closeKeepingFile();
  return remove && dir_ && dir_->removeEntry(JOURNALFILE);
}

void Journal::closeKeepingFile() {
  for (io::MappedFile* file : files_)
    if (file) file->watch(nullptr, 0);
  files_ = {};
  file_.close();
}

}  // namespace ftindex
