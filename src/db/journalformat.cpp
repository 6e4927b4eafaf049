/*
 * Encodes and decodes the journal's header and records in memory, and decides whether a hot
 * journal may be undone. The writing side fills a header with endedHeader and writeStart, and
 * closes a record with sealRecord; the reading side goes from stateOf to readUndo and then
 * checkSizes. readUndo takes the header's checksum first, then each file's identity and size, and
 * only then the records, since each step relies on the one before. Both sides compute a record's
 * checksum through recordChecksum, so they can't disagree on what it covers. No state is shared
 * between calls, but the records of an Undo are views into the journal's bytes, which must outlive
 * it.
 */
#include "db/journalformat.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "db/docrecords.h"
#include "db/namestore.h"
#include "util/crc32c.h"
#include "util/le.h"
#include "util/types.h"

namespace ftindex::journal {
namespace {

constexpr char kHot[8] = {'F', 'T', 'J', 'R', 'N', 'H', 'O', 'T'};
constexpr char kEnded[8] = {'F', 'T', 'J', 'R', 'N', 'E', 'N', 'D'};
constexpr int64_t kStartAt = 24;       // the files' states when the transaction began
constexpr int64_t kStartEntry = 24;    // size, device, inode
constexpr int64_t kChecksummed = 20;   // the header's checksum covers bytes 20..127
// What a build before the checksums left in a journal whose last transaction had ended: no state,
// and the sizes it had kept at 16..47 under their checksum at 12.
constexpr int64_t kOldSizesAt = 16, kOldSizesBytes = 32, kOldSizesChecksumAt = 12;
// The most DOCNAMES grows by in one transaction: a replacement's Removed record and Document
// record and Title record, which take less than two Document records of the longest name.
constexpr int64_t kMostNamesAppended = 2 * static_cast<int64_t>(kNameRecordHeaderSize + kDocumentFactsSize + kMaxNameBytes);

// Indexed by FileIndex, so the order must stay that of the header's entries.
const char* const kFileNames[kFiles] = {BTREEFILE, POSTINGSFILE, TEXTFILE, DOCNAMESFILE};

bool startsWith(std::string_view bytes, const char (&magic)[8]) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), magic, 8) == 0;
}

const unsigned char* at(std::string_view bytes, int64_t offset) {
  return reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
}

// Of the record's header after the checksum, the bytes kept and their padding: no bit of a
// counted record can change unseen.
uint32_t recordChecksum(const unsigned char* record, size_t n) {
  // For n = 5, recordSize is 24, so the checksum covers 20 bytes: 12 of header, 5 kept and 3 of
  // padding.
  return crc32c(record + 4, static_cast<size_t>(recordSize(n)) - 4);
}

using Condition = Status::Condition;

// Why the journal can't be trusted: `why`, of the file `file` when it names one.
Status untrusted(Condition why, int file = -1) {
  return Status::corrupted(why, Status::Facts{.file = file < 0 ? std::string() : kFileNames[file]});
}

// The counted records of `journal`, each checked against what the transaction found of its file.
Result<std::vector<Record>> readRecords(std::string_view journal, const FileStates& start) {
  const uint32_t count = static_cast<uint32_t>(io::get32(at(journal, kCountAt)));
  // A word of all zeros fails here, since a count of 0 needs a complement of 0xFFFFFFFF.
  if (static_cast<uint32_t>(io::get32(at(journal, kCountAt + 4))) != ~count)
    return untrusted(Condition::JournalCountCheck);
  std::vector<Record> records;
  int64_t offset = kHeaderSize;
  for (uint32_t k = 0; k < count; ++k) {
    // The header must fit before its fields are read, and the next test must pass before sealed
    // reads the kept bytes and padding.
    if (static_cast<int64_t>(journal.size()) - offset < kRecordHeaderSize) return untrusted(Condition::JournalRecordPastEnd);
    const unsigned char* record = at(journal, offset);
    const int32_t file = io::get32(record + 4), from = io::get32(record + 8), length = io::get32(record + 12);
    // The negative test comes first: cast to size_t, a negative length would turn into a huge one.
    if (length < 0 || static_cast<int64_t>(journal.size()) - offset < recordSize(static_cast<size_t>(length)))
      return untrusted(Condition::JournalRecordPastEnd);
    if (!sealed(record, static_cast<size_t>(length))) return untrusted(Condition::JournalRecordChecksum);
    // The range test guards the index into `start`.
    if (file < 0 || file >= kFiles || !start[file].open) return untrusted(Condition::JournalRecordNoFile);
    // The sum is taken in 64 bits, as two large 32-bit values could overflow an int32_t.
    if (from < 0 || int64_t{from} + length > start[file].size)
      return untrusted(Condition::JournalRecordOutside, file);
    records.push_back(Record{file, from, journal.substr(static_cast<size_t>(offset + kRecordHeaderSize),
                                                       static_cast<size_t>(length))});
    offset += recordSize(static_cast<size_t>(length));
  }
  return records;
}

// True when `records` of file `file` give back every byte from `from` to `to`.
bool givenBack(const std::vector<Record>& records, int file, int64_t from, int64_t to) {
  // Sweeps the spans in order of their start, with `from` as the first byte not yet covered. To go
  // from 400 to 800 with spans 300..600 and 600..800, it moves to 600, then 800. With 400..500 and
  // 600..800 it stops at 500, because the next span begins past it.
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (const Record& record : records)
    if (record.file == file) spans.emplace_back(record.offset, record.offset + static_cast<int64_t>(record.bytes.size()));
  std::ranges::sort(spans);
  for (const auto& [begin, end] : spans) {
    if (begin > from) break;
    // A span may lie inside an earlier one, so its end must not move `from` back.
    from = std::max(from, end);
  }
  return from >= to;
}

// Why undoing would give file `file` a size a transaction can't have started from, or empty.
std::optional<Condition> whySizeImpossible(int file, int64_t size, const FileState& now, std::string_view bytes,
                              const std::vector<Record>& records, const Floors& floors) {
  if (size < floors[file]) return Condition::JournalSizeBelowFloor;
  if (size > now.size && !givenBack(records, file, now.size, size)) return Condition::JournalSizeGrows;
  // Past this line the file shrinks, so `cut` below has at least one byte and cut[0] exists.
  if (size >= now.size) return std::nullopt;
  // The cut must begin with a TAG and hold no other. With TAG"one"TAG"two", 8 bytes long, a size
  // of 4 cuts one document; 0 cuts two TAGs, and 2 begins inside the text.
  if (file == kText) {
    const std::string_view cut = bytes.substr(static_cast<size_t>(size), static_cast<size_t>(now.size - size));
    if (static_cast<unsigned char>(cut[0]) != TAG || cut.find(static_cast<char>(TAG), 1) != std::string_view::npos)
      return Condition::JournalCutsDocuments;
  }
  if (file == kNames && now.size - size > kMostNamesAppended)
    return Condition::JournalCutsNames;
  return std::nullopt;
}

}  // namespace

State stateOf(std::string_view bytes) {
  // Hot promises a whole header, which readUndo relies on when it reads those bytes without a
  // length test.
  if (startsWith(bytes, kHot)) return static_cast<int64_t>(bytes.size()) >= kHeaderSize ? State::Hot : State::Damaged;
  if (startsWith(bytes, kEnded)) return State::None;
  // The empty file lands here too, being a prefix of any string.
  if (bytes.size() < 8 && std::string_view(kEnded, 8).starts_with(bytes)) return State::None;
  // The length test must stay first, as the later operands read up to byte 47. Zeroed state bytes
  // alone aren't enough: a header of nothing but zeros fails the checksum and is Damaged.
  const bool oldEnded = static_cast<int64_t>(bytes.size()) >= kOldSizesAt + kOldSizesBytes &&
                        std::all_of(bytes.begin(), bytes.begin() + 8, [](char c) { return c == 0; }) &&
                        static_cast<uint32_t>(io::get32(at(bytes, kOldSizesChecksumAt))) ==
                            crc32c(at(bytes, kOldSizesAt), kOldSizesBytes);
  return oldEnded ? State::None : State::Damaged;
}

Status whyDamaged(std::string_view bytes) {
  return untrusted(bytes.starts_with("FTJOURN1") ? Condition::JournalOfEarlierBuild : Condition::JournalHeaderDamaged);
}

std::array<unsigned char, kHeaderSize> endedHeader() {
  std::array<unsigned char, kHeaderSize> header{};
  std::memcpy(header.data(), kEnded, 8);
  // With no file open the entries are zeros, yet the checksum is valid, so storing the Hot word
  // over the first 8 bytes gives a header that readUndo accepts.
  writeStart(header.data(), FileStates{});
  const uint64_t count = countWord(0);
  std::memcpy(header.data() + kCountAt, &count, 8);
  return header;
}

uint64_t stateWord(State state) {
  uint64_t word;
  std::memcpy(&word, state == State::Hot ? kHot : kEnded, 8);
  return word;
}

void writeStart(unsigned char* header, const FileStates& start) {
  // Clears bytes 16..127 first, so that entries of files not open, and the gaps at 20 and 120,
  // hold zeros whatever the header held before.
  std::memset(header + kChecksummed - 4, 0, kHeaderSize - (kChecksummed - 4));
  for (int i = 0; i < kFiles; ++i) {
    unsigned char* entry = header + kStartAt + kStartEntry * i;
    if (!start[i].open) continue;
    io::put64(entry, static_cast<uint64_t>(start[i].size));
    io::put64(entry + 8, start[i].id.device);
    io::put64(entry + 16, start[i].id.inode);
  }
  // Comes last because it covers all the entries written above.
  io::put32(header + 16, static_cast<int32_t>(crc32c(header + kChecksummed, kHeaderSize - kChecksummed)));
}

uint64_t countWord(uint32_t count) {
  unsigned char word[8];
  // A count of 2 gives the bytes 02 00 00 00 FD FF FF FF.
  io::put32(word, static_cast<int32_t>(count));
  io::put32(word + 4, static_cast<int32_t>(~count));
  uint64_t value;
  std::memcpy(&value, word, 8);
  return value;
}

bool sealed(const unsigned char* record, size_t n) {
  return static_cast<uint32_t>(io::get32(record)) == recordChecksum(record, n);
}

// `record` must have room for recordSize(n) bytes, and `offset` and `n` must fit in an int32_t, as
// which they are stored.
void sealRecord(unsigned char* record, int file, int64_t offset, size_t n) {
  io::put32(record + 4, file);
  io::put32(record + 8, static_cast<int32_t>(offset));
  io::put32(record + 12, static_cast<int32_t>(n));
  // For n = 5 this zeros 3 bytes, for n = 8 none. It must precede the checksum, which covers the
  // padding.
  std::memset(record + kRecordHeaderSize + n, 0, static_cast<size_t>(recordSize(n) - kRecordHeaderSize) - n);
  io::put32(record, static_cast<int32_t>(recordChecksum(record, n)));
}

Result<Undo> readUndo(std::string_view journal, const FileStates& now) {
  const unsigned char* header = at(journal, 0);
  if (static_cast<uint32_t>(io::get32(header + 16)) != crc32c(header + kChecksummed, kHeaderSize - kChecksummed))
    return untrusted(Condition::JournalHeaderChecksum);
  FileStates start;
  for (int i = 0; i < kFiles; ++i) {
    const unsigned char* entry = header + kStartAt + kStartEntry * i;
    const FileState found{true, io::FileId{io::get64(entry + 8), io::get64(entry + 16)},
                          static_cast<int64_t>(io::get64(entry))};
    // An all-zero entry leaves start[i] closed, so a record that names this file is refused in
    // readRecords.
    if (found.id == io::FileId{} && found.size == 0) continue;
    if (!now[i].open || now[i].id != found.id) return untrusted(Condition::JournalOtherFile, i);
    if (found.size > io::kMaxFileBytes) return untrusted(Condition::JournalSizePastLimit, i);
    if (found.size < 0) return untrusted(Condition::JournalSizeBelowFloor, i);
    start[i] = found;
  }
  Result<std::vector<Record>> records = readRecords(journal, start);
  if (!records.ok()) return records.status();
  Undo undo;
  // -1 keeps a file that was not open apart from one that was open and empty.
  for (int i = 0; i < kFiles; ++i) undo.sizes[i] = start[i].open ? start[i].size : -1;
  undo.records = std::move(*records);
  return undo;
}

// Each view in `bytes` must hold its file's whole `now` size, since the TEXTFILE test looks into
// the part to be cut. The first file that fails, in FileIndex order, gives the reason.
Status checkSizes(const Undo& undo, const FileStates& now, const std::array<std::string_view, kFiles>& bytes,
                  const Floors& floors) {
  for (int i = 0; i < kFiles; ++i) {
    if (undo.sizes[i] < 0) continue;
    if (std::optional<Condition> why = whySizeImpossible(i, undo.sizes[i], now[i], bytes[i], undo.records, floors))
      return untrusted(*why, i);
  }
  return Status();
}

}  // namespace ftindex::journal
