/*
 * Prints one stored page field by field, straight from the mapped bytes, so that a damaged page
 * can still be shown. printPage hands the bytes the file really has for the page to a
 * RawPageReader; printFields and printEntry print what they read as they go and stop at the first
 * field that does not fit.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "btree/pagestore.h"
#include "util/le.h"

namespace ftindex {
namespace {

// Reads the fields of a stored page one by one, never past the bytes that were read.
class RawPageReader {
 public:
  // Borrows the bytes, so the mapping must outlive the reader.
  RawPageReader(const unsigned char* bytes, size_t len) : bytes_(bytes), len_(len) {}

  bool byte(unsigned char& v) {
    if (pos_ >= len_) return false;
    v = bytes_[pos_++];
    return true;
  }
  bool word(int32_t& v) {
    // The subtraction cannot wrap, because pos_ never passes len_. On failure neither v nor pos_
    // changes, and the callers return without using v.
    if (len_ - pos_ < 4) return false;
    v = io::get32(bytes_ + pos_);
    pos_ += 4;
    return true;
  }
  // A key as %s shows it: up to its first NUL byte.
  bool key(int32_t len, std::string& s) {
    if (len < 0 || len_ - pos_ < static_cast<size_t>(len)) return false;
    const char* start = reinterpret_cast<const char*>(bytes_ + pos_);
    s.assign(start, strnlen(start, len));
    // Skips the whole stored length even if a NUL cut the text short, so that the next field is
    // read from its right place.
    pos_ += len;
    return true;
  }

 private:
  const unsigned char* bytes_;
  size_t len_;
  size_t pos_ = 0;
};

// Prints one entry; false where the page ends before the entry does.
bool printEntry(std::FILE* out, RawPageReader& in, bool leaf) {
  int32_t child, keyLen, posting;
  std::string key;
  if (leaf) {
    if (!in.word(keyLen)) return false;
    std::fprintf(out, "Keylength:%d, ", keyLen);
    if (!in.key(keyLen, key)) return false;
    std::fprintf(out, "key:%s, ", key.c_str());
    if (!in.word(posting)) return false;
    std::fprintf(out, "Postings offset:%d\n", posting);
  } else {
    if (!in.word(child)) return false;
    std::fprintf(out, "NextPage:%d, ", child);
    if (!in.word(keyLen) || !in.key(keyLen, key)) return false;
    std::fprintf(out, "key:%s, length:%d\n", key.c_str(), keyLen);
  }
  return true;
}

void printFields(std::FILE* out, RawPageReader& in) {
  unsigned char type;
  int32_t pgNum, next, numBytes, numKeys, finalPtr;
  if (!in.byte(type)) return;
  std::fprintf(out, "Leafstatus:%c\n", type);
  // Any type byte other than LEAF is read with the non-leaf layout. Both headers take 17 bytes,
  // but a leaf has its next-page number before the byte count and a non-leaf its final pointer
  // after the key count.
  bool leaf = type == LEAF;
  if (!in.word(pgNum)) return;
  std::fprintf(out, "Page#:%d\n", pgNum);
  if (leaf) {
    if (!in.word(next)) return;
    std::fprintf(out, "PtrtoNextLeafPage:%d\n", next);
  }
  if (!in.word(numBytes)) return;
  std::fprintf(out, "Number of bytes occcupied:%d\n", numBytes);
  if (!in.word(numKeys)) return;
  std::fprintf(out, "Number of keys:%d\n", numKeys);
  if (!leaf) {
    if (!in.word(finalPtr)) return;
    std::fprintf(out, "PtrToFinalRtgPg%d\n", finalPtr);
  }
  // A negative count prints no entries. One that is too large ends where the page does, since an
  // entry takes at least 8 bytes.
  for (int32_t k = 0; k < numKeys; ++k)
    if (!printEntry(out, in, leaf)) return;
}

}  // namespace

void printPage(Database& db, PAGENO i, const io::MappedFile& fpb) {
  if (i <= 0) {
    std::fprintf(db.out, "page numbers start from 1 and on\n");
    return;
  }
  int64_t offset = pageOffset(db, i);
  int64_t size = fpb.size();
  if (size <= offset) {
    std::fprintf(db.out, "page numbers start from 1 and not exceed the last one \n");
    return;
  }
  // The last page may be cut short: with 64-byte pages and 12 bytes left from offset, len is 12.
  // The check above keeps the difference positive.
  const size_t len = static_cast<size_t>(std::min<int64_t>(db.PAGESIZE, size - offset));
  RawPageReader in(fpb.bytes(offset, len), len);
  printFields(db.out, in);
  std::fprintf(db.out, "\n");
}

}  // namespace ftindex
