#include <cstring>

#include "btree/page.h"
#include "io/le.h"

namespace ftindex {

void fillIn(PageHdr& page) {
  NUMBYTES bytes = PAGEHEADERSIZE;
  for (const KeyRecord& entry : page.KeyList) bytes += entry.diskSize();
  page.NumBytes = bytes;
  page.NumKeys = static_cast<NUMKEYS>(page.KeyList.size());
}

void encodePage(const PageHdr& page, unsigned char* buf, size_t pageSize) {
  unsigned char* p = buf;
  auto word = [&p](int32_t v) {
    io::put32(p, v);
    p += 4;
  };
  *p++ = static_cast<unsigned char>(page.PgTypeID);
  word(page.PgNum);
  if (page.isLeaf()) {
    word(page.PgNumOfNxtLfPg);
    word(page.NumBytes);
    word(page.NumKeys);
  } else {
    word(page.NumBytes);
    word(page.NumKeys);
    word(page.PtrToFinalRtgPg);
  }
  for (const KeyRecord& entry : page.KeyList) {
    if (!page.isLeaf()) word(entry.PgNum);
    word(entry.KeyLen());
    std::memcpy(p, entry.StoredKey.data(), entry.StoredKey.size());
    p += entry.StoredKey.size();
    if (page.isLeaf()) word(entry.Posting);
  }
  std::memset(p, PAGEFILL, pageSize - (p - buf));
}

namespace {

// Reads fields from a page buffer and never past its end.
class PageReader {
 public:
  PageReader(const unsigned char* buf, size_t len) : buf_(buf), len_(len) {}

  bool word(int32_t& v) {
    if (len_ - pos_ < 4) return false;
    v = io::get32(buf_ + pos_);
    pos_ += 4;
    return true;
  }
  bool bytes(std::string& s, int32_t n) {
    if (n < 0 || len_ - pos_ < static_cast<size_t>(n)) return false;
    s.assign(reinterpret_cast<const char*>(buf_ + pos_), n);
    pos_ += n;
    return true;
  }

 private:
  const unsigned char* buf_;
  size_t len_;
  size_t pos_ = 0;
};

// Sets every field of `page` as a new record has it; the entries go, but not the memory that held
// them.
void reset(PageHdr& page) {
  const PageHdr fresh;
  page.PgTypeID = fresh.PgTypeID;
  page.PgNum = fresh.PgNum;
  page.PgNumOfNxtLfPg = fresh.PgNumOfNxtLfPg;
  page.NumBytes = fresh.NumBytes;
  page.NumKeys = fresh.NumKeys;
  page.KeyList.clear();
  page.PtrToFinalRtgPg = fresh.PtrToFinalRtgPg;
}

}  // namespace

bool decodePage(const unsigned char* buf, size_t len, PageHdr& page) {
  reset(page);
  if (len < 1) return false;
  page.PgTypeID = static_cast<char>(buf[0]);
  PageReader in(buf + 1, len - 1);
  if (!in.word(page.PgNum)) return false;
  if (!page.isLeaf() && !page.isNonLeaf()) return true;
  bool ok = page.isLeaf() ? in.word(page.PgNumOfNxtLfPg) && in.word(page.NumBytes) &&
                                in.word(page.NumKeys)
                          : in.word(page.NumBytes) && in.word(page.NumKeys) &&
                                in.word(page.PtrToFinalRtgPg);
  if (!ok || page.NumKeys < 0) return false;
  // Each entry takes at least KEYOVERHEAD bytes, which bounds the reservation by the page size.
  if (static_cast<size_t>(page.NumKeys) > len / KEYOVERHEAD) return false;
  page.KeyList.resize(page.NumKeys);
  for (KeyRecord& entry : page.KeyList) {
    int32_t keyLen;
    if (!page.isLeaf() && !in.word(entry.PgNum)) return false;
    if (!in.word(keyLen) || !in.bytes(entry.StoredKey, keyLen)) return false;
    if (page.isLeaf() && !in.word(entry.Posting)) return false;
  }
  return true;
}

}  // namespace ftindex
