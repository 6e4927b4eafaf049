#include "search/docwords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>

#include "db/database.h"
#include "search/textwords.h"
#include "text/unicodewords.h"
#include "util/crc32c.h"
#include "util/le.h"
#include "util/status.h"

namespace ftindex {
namespace {

constexpr size_t kMagicBytes = 8;
constexpr char kLettersMagic[kMagicBytes] = {'F', 'T', 'D', 'W', 1, 0, 0, static_cast<char>(0xF0)};
constexpr char kUnicodeMagic[kMagicBytes] = {'F', 'T', 'D', 'W', 1, 1, 0, static_cast<char>(0xF0)};
constexpr size_t kHeaderBytes = 8 + 8 + 8 + 4;
constexpr size_t kRecordHead = 6 * 4;  // bytes, crc, TEXTPTR, size, length, distinct
constexpr size_t kEntryHead = 4 + 2;   // count, word length
constexpr size_t kLongestWord = 0xffff;

uint32_t u32(const unsigned char* p) { return static_cast<uint32_t>(io::get32(p)); }
const unsigned char* bytesOf(const std::string& s, size_t at) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}
void put32(std::string& out, size_t at, uint32_t v) {
  io::put32(reinterpret_cast<unsigned char*>(out.data()) + at, static_cast<int32_t>(v));
}
void append32(std::string& out, uint32_t v) {
  out.resize(out.size() + 4);
  put32(out, out.size() - 4, v);
}

std::string header(const io::FileId& text, WordFormat format) {
  std::string out(format == WordFormat::Unicode ? kUnicodeMagic : kLettersMagic, kMagicBytes);
  out.resize(kHeaderBytes);
  io::put64(reinterpret_cast<unsigned char*>(out.data()) + 8, text.device);
  io::put64(reinterpret_cast<unsigned char*>(out.data()) + 16, text.inode);
  put32(out, 24, crc32c(out.data(), 24));
  return out;
}

// True when the `n` bytes at `record` are a whole record that can be read without stepping out of
// it: its checksum holds, and every entry lies within it, in ascending order of words.
bool wellFormed(const unsigned char* record, size_t n) {
  // The size test comes first, since the reads after it need a whole head. The checksum starts at
  // byte 8, leaving out the size and itself.
  if (n < kRecordHead || u32(record) != n || u32(record + 4) != crc32c(record + 8, n - 8)) return false;
  const uint32_t distinct = u32(record + 20);
  // Bounds the offset table before it is read: a 50-byte record has room for at most (50 - 24) / 4
  // = 6 offsets.
  if (distinct > (n - kRecordHead) / 4) return false;
  std::string_view previous;
  for (uint32_t i = 0; i < distinct; ++i) {
    const uint32_t at = u32(record + kRecordHead + 4 * i);
    // An entry must start after the offset table and leave room for its 6-byte head. With that
    // settled, the subtraction in the length test below can't wrap.
    if (at < kRecordHead + 4 * distinct || at > n - kEntryHead) return false;
    const size_t length = record[at + 4] | record[at + 5] << 8;
    if (length > n - kEntryHead - at) return false;
    const std::string_view word(reinterpret_cast<const char*>(record + at + kEntryHead), length);
    // Strict order rules out duplicates too, and the binary search in lowerBound depends on it.
    if (i > 0 && word <= previous) return false;
    previous = word;
  }
  return true;
}

// Where the document that starts at `start` ends: at the next TAG, or the end of the file.
int64_t documentEnd(std::string_view file, int64_t start) {
  // `start` must lie inside the file. A TAG that is the last byte leaves nothing to search, so
  // that document is empty and ends at the file's size.
  const void* tag = std::memchr(file.data() + start + 1, TAG, file.size() - start - 1);
  return tag ? static_cast<const char*>(tag) - file.data() : static_cast<int64_t>(file.size());
}

// More than DOCWORDS can need for a TEXTFILE of `textSize` bytes: a document takes a byte of it
// at least and its record's head 24 bytes, a distinct word a byte at least and its entry and
// offset 10 bytes besides its letters. A larger file is damage, and is not read.
int64_t largestFor(int64_t textSize) { return static_cast<int64_t>(kHeaderBytes) + 64 * textSize; }

}  // namespace

TEXTPTR DocWordsRecord::document() const { return static_cast<TEXTPTR>(u32(p_ + 8)); }
uint32_t DocWordsRecord::textSize() const { return u32(p_ + 12); }
uint32_t DocWordsRecord::length() const { return u32(p_ + 16); }
uint32_t DocWordsRecord::distinct() const { return u32(p_ + 20); }

std::string_view DocWordsRecord::wordAt(uint32_t i) const {
  // Offsets count from the record's own start, so a record stays readable wherever it is copied.
  const unsigned char* entry = p_ + u32(p_ + kRecordHead + 4 * i);
  return {reinterpret_cast<const char*>(entry + kEntryHead), static_cast<size_t>(entry[4] | entry[5] << 8)};
}

uint32_t DocWordsRecord::countAt(uint32_t i) const { return u32(p_ + u32(p_ + kRecordHead + 4 * i)); }

uint32_t DocWordsRecord::lowerBound(std::string_view word) const {
  // Finds the first word not less than `word`, or distinct() when there is none. Words that share
  // a prefix stand together from there on: among fox, foxes and interest, "foxe" gives 1.
  uint32_t low = 0, high = distinct();
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (wordAt(mid) < word)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

uint32_t DocWordsRecord::count(std::string_view word) const {
  const uint32_t i = lowerBound(word);
  return i < distinct() && wordAt(i) == word ? countAt(i) : 0;
}

uint32_t DocWordsRecord::countWithPrefix(std::string_view prefix) const {
  uint32_t total = 0;
  forEachWithPrefix(prefix, [&](std::string_view, uint32_t n) { total += n; });
  return total;
}

namespace {

// The distinct words of a text and how often each occurs, by an open-addressing table over views
// of the words: no allocation a word (a copy a distinct word, of words that are not the text's
// bytes), and only the distinct words are sorted.
class WordCounter {
 public:
  // Starting at 64 and only doubling keeps the size a power of two, which the mask in slotOf
  // needs.
  WordCounter() : slots_(64) {}

  // Counts `word`, whose bytes outlive the counter.
  void add(std::string_view word) { count(word, false); }
  // Counts `word`, whose bytes are copied when it is new.
  void addCopy(std::string_view word) { count(word, true); }

  // The words in byte order, with their counts.
  std::vector<std::pair<std::string_view, uint32_t>> sorted() const {
    std::vector<std::pair<std::string_view, uint32_t>> counts;
    for (const Slot& slot : slots_)
      if (slot.count) counts.emplace_back(slot.word, slot.count);
    std::sort(counts.begin(), counts.end());
    return counts;
  }

 private:
  struct Slot {
    std::string_view word;
    uint32_t count = 0;
  };

  void count(std::string_view word, bool copy) {
    Slot& slot = slotOf(word);
    if (slot.count++ == 0) {
      slot.word = copy ? std::string_view(copies_.emplace_back(word)) : word;
      if (++used_ * 2 > slots_.size()) grow();
    }
  }

  // The slot that holds `word`, or the empty one where it goes.
  Slot& slotOf(std::string_view word) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : word) h = (h ^ c) * 1099511628211ull;
    // Linear probing, which ends because add leaves at least half of the slots free between calls.
    // A slot is free by its count of 0, not by its word.
    for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1))
      if (slots_[i].count == 0 || slots_[i].word == word) return slots_[i];
  }

  // Doubles the table, so that at most half of it is in use.
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.count) slotOf(slot.word) = slot;
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
  std::deque<std::string> copies_;  // where the words it copied stay put
};

// Counts the words of `lowered`, a text lower-cased, in the letters format; returns how many
// there are. The counter's words are views of `lowered`.
uint32_t countLetterWords(std::string_view lowered, WordCounter& counter) {
  uint32_t length = 0;
  forEachTextWord(lowered, [&](std::string_view word, size_t) {
    ++length;
    if (word.size() <= kLongestWord) counter.add(word);
  });
  return length;
}

// Counts the folded words of `text` in the unicode format; returns how many there are.
uint32_t countUnicodeWords(std::string_view text, WordCounter& counter) {
  uint32_t length = 0;
  UnicodeWords scanned(text);
  while (scanned.next()) {
    ++length;
    if (scanned.word().size() <= kLongestWord) counter.addCopy(scanned.word());
  }
  return length;
}

}  // namespace

void encodeDocWordsRecord(TEXTPTR document, std::string_view text, WordFormat format, std::string& out) {
  WordCounter counter;
  std::string lowered;  // the letters format's words, which the counter views
  uint32_t length = 0;
  if (format == WordFormat::Unicode) {
    length = countUnicodeWords(text, counter);
  } else {
    lowered = text;
    strtolow(lowered);
    length = countLetterWords(lowered, counter);
  }
  const std::vector<std::pair<std::string_view, uint32_t>> counts = counter.sorted();
  const size_t start = out.size();
  out.resize(start + kRecordHead + 4 * counts.size());
  put32(out, start + 8, static_cast<uint32_t>(document));
  put32(out, start + 12, static_cast<uint32_t>(text.size()));
  put32(out, start + 16, length);
  put32(out, start + 20, static_cast<uint32_t>(counts.size()));
  size_t slot = start + kRecordHead;
  for (const auto& [word, n] : counts) {
    put32(out, slot, static_cast<uint32_t>(out.size() - start));
    slot += 4;
    append32(out, n);
    out += static_cast<char>(word.size() & 0xff);
    out += static_cast<char>(word.size() >> 8);
    out += word;
  }
  put32(out, start, static_cast<uint32_t>(out.size() - start));
  put32(out, start + 4, crc32c(out.data() + start + 8, out.size() - start - 8));
}

DocWords DocWords::load(const io::Directory& at, const TextStore& text, WordFormat format) {
  DocWords words;
  words.textId_ = text.file().id();
  words.format_ = format;
  std::string file;
  std::optional<io::File> f = at.openEntry(DOCWORDSFILE, io::File::Mode::ReadOnly);
  if (f && f->size() <= largestFor(text.file().size())) {
    file.resize(static_cast<size_t>(std::max<int64_t>(f->size(), 0)));
    statusOf([&] { file.resize(f->readAt(0, file.data(), file.size())); });
  }
  words.adopt(file, text);
  return words;
}

DocWords DocWords::afterCompaction(const DocWords& before, const std::function<bool(TEXTPTR)>& removed,
                                   const TextStore& text, WordFormat format) {
  DocWords words;
  words.textId_ = text.file().id();
  words.format_ = format;
  std::string file = header(words.textId_, before.format_);  // not adopted when it is not `format`
  int64_t at = 0;
  for (const DocWordsRecord& record : before.records_) {
    if (removed(record.document())) continue;
    const size_t start = file.size();
    const size_t n = u32(record.p_);
    file.append(reinterpret_cast<const char*>(record.p_), n);
    put32(file, start + 8, static_cast<uint32_t>(at));
    put32(file, start + 4, crc32c(file.data() + start + 8, n - 8));
    at += 1 + record.textSize();
  }
  words.adopt(file, text);
  words.stale_ = true;
  return words;
}

void DocWords::adopt(const std::string& file, const TextStore& text) {
  bytes_ = header(textId_, format_);
  const std::string_view all = bytesFrom(text, 0);
  int64_t next = 0;  // where the first document not yet covered may start
  if (file.size() >= kHeaderBytes && file.compare(0, kHeaderBytes, bytes_) == 0) {
    size_t at = kHeaderBytes;
    while (file.size() - at >= kRecordHead) {
      const size_t n = u32(bytesOf(file, at));
      if (n > file.size() - at || !wellFormed(bytesOf(file, at), n)) break;
      const DocWordsRecord record(bytesOf(file, at));
      const int64_t doc = record.document();
      if (doc < next || doc >= static_cast<int64_t>(all.size()) || all[doc] != TAG ||
          documentEnd(all, doc) != doc + 1 + static_cast<int64_t>(record.textSize()))
        break;
      bytes_.append(file, at, n);
      next = doc + 1;
      at += n;
    }
  }
  stale_ = bytes_.size() != file.size();
  scanFrom(next, text);
  index();
}

void DocWords::scanFrom(int64_t offset, const TextStore& text) {
  const std::string_view all = bytesFrom(text, 0);
  const size_t before = bytes_.size();
  for (size_t doc = all.find(static_cast<char>(TAG), static_cast<size_t>(offset)); doc != std::string_view::npos;) {
    const int64_t end = documentEnd(all, static_cast<int64_t>(doc));
    encodeDocWordsRecord(static_cast<TEXTPTR>(doc), all.substr(doc + 1, end - doc - 1), format_, bytes_);
    doc = static_cast<size_t>(end) < all.size() ? static_cast<size_t>(end) : std::string_view::npos;
  }
  if (bytes_.size() != before) stale_ = true;
}

void DocWords::index() noexcept {
  // Steps by the records' own sizes, each at least 24, so the loop moves on. A default-made
  // DocWords has no bytes and gets no records.
  records_.clear();
  for (size_t at = kHeaderBytes; at < bytes_.size(); at += u32(bytesOf(bytes_, at)))
    records_.emplace_back(bytesOf(bytes_, at));
}

const DocWordsRecord* DocWords::find(TEXTPTR document) const {
  // Records ascend by TEXTPTR, as adopt refuses one that goes back and scanFrom continues after
  // the last accepted. The pointer returned is good only while this object is neither assigned to,
  // moved from nor destroyed.
  auto it = std::lower_bound(records_.begin(), records_.end(), document,
                             [](const DocWordsRecord& r, TEXTPTR d) { return r.document() < d; });
  return it != records_.end() && it->document() == document ? &*it : nullptr;
}

void DocWords::save(const io::Directory& at) const {
  const std::string fresh = std::string(DOCWORDSFILE) + ".new";
  at.removeEntry(fresh);
  std::optional<io::File> file = at.openEntry(fresh, io::File::Mode::CreateNew);
  if (!file) raise(io::entryFailure(Status::Action::Create, at.pathOf(fresh), errno));
  try {
    file->writeAt(0, bytes_.data(), bytes_.size());
    file->close();
    if (!at.renameEntry(fresh, DOCWORDSFILE)) io::failed(Status::Action::Rename, at.pathOf(fresh) + " to " + at.pathOf(DOCWORDSFILE));
  } catch (const StatusError&) {
    at.removeEntry(fresh);
    throw;
  }
}

namespace {

TextStore textToRead(const io::Directory& at) {
  std::optional<io::File> file = at.openEntry(TEXTFILE, io::File::Mode::ReadOnly);
  if (!file) raise(io::entryFailure(Status::Action::Open, at.pathOf(TEXTFILE), errno));
  return TextStore(io::MappedFile(std::move(*file), io::MappedFile::Access::Read));
}

}  // namespace

Result<DocWords> loadDocWords(const io::Directory& at, WordFormat format) {
  DocWords words;
  const Status status = statusOf([&] { words = DocWords::load(at, textToRead(at), format); });
  if (!status.ok()) return status;
  return words;
}

Status saveDocWordsAfterCompaction(const io::Directory& at, WordFormat format, const DocWords& before,
                                   const std::function<bool(TEXTPTR)>& removed) {
  return statusOf([&] { DocWords::afterCompaction(before, removed, textToRead(at), format).save(at); });
}

Status refreshDocWords(const io::Directory& at, WordFormat format) {
  return statusOf([&] {
    const DocWords words = DocWords::load(at, textToRead(at), format);
    if (words.stale()) words.save(at);
  });
}

}  // namespace ftindex
