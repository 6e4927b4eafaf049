/*
 * Walks a page image front to back and copies each field into an optional, leaving unset whatever
 * the bytes do not reach. dumpPage reads the header and then the entries through readEntry, all
 * from one RawPageReader, whose position moves only when a read succeeds; the first failure ends
 * the walk.
 */
#include "btree/pagedump.h"

#include <cstring>

#include "btree/page.h"
#include "util/le.h"

namespace ftindex {
namespace {

// Reads the fields of a stored page one by one, never past the bytes that were read.
class RawPageReader {
 public:
  RawPageReader(const unsigned char* bytes, size_t len) : bytes_(bytes), len_(len) {}

  bool byte(std::optional<unsigned char>& v) {
    if (pos_ >= len_) return false;
    v = bytes_[pos_++];
    return true;
  }
  bool word(std::optional<int32_t>& v) {
    if (len_ - pos_ < kPageWordBytes) return false;
    v = io::get32(bytes_ + pos_);
    pos_ += kPageWordBytes;
    return true;
  }
  bool key(int32_t len, std::optional<std::string>& s) {
    if (len < 0 || len_ - pos_ < static_cast<size_t>(len)) return false;
    const char* start = reinterpret_cast<const char*>(bytes_ + pos_);
    // Only the copy stops at a NUL; the position still moves by the full length, so that the next
    // field is read from its right place.
    s.emplace(start, strnlen(start, len));
    pos_ += len;
    return true;
  }

 private:
  const unsigned char* bytes_;
  size_t len_;
  size_t pos_ = 0;
};

// Reads one entry; false where the page ends before the entry does.
bool readEntry(RawPageReader& in, bool leaf, PageDump::Entry& e) {
  if (!leaf && !in.word(e.child)) return false;
  if (!in.word(e.keyLen) || !in.key(*e.keyLen, e.key)) return false;
  return !leaf || in.word(e.posting);
}

}  // namespace

bool PageDump::leaf() const { return type == static_cast<unsigned char>(kLeaf); }

PageDump dumpPage(const unsigned char* bytes, size_t len) {
  PageDump page;
  RawPageReader in(bytes, len);
  if (!in.byte(page.type) || !in.word(page.pgNum)) return page;
  const bool leaf = page.leaf();
  if (leaf && !in.word(page.next)) return page;
  if (!in.word(page.numBytes) || !in.word(page.numKeys)) return page;
  if (!leaf && !in.word(page.finalPtr)) return page;
  // A negative NumKeys gives no entries, and one that is too large ends at the first entry cut
  // short, which stays in the list with the fields it got.
  for (int32_t k = 0; k < *page.numKeys; ++k) {
    PageDump::Entry& e = page.entries.emplace_back();
    if (!readEntry(in, leaf, e)) break;
  }
  return page;
}

}  // namespace ftindex
