/*
 * Converts pages between the PageHdr record and the byte image that the file holds, and edits leaf
 * entries directly in such an image. Encoding relies on the counts that fillIn computes, while the
 * in-place edits update the counts themselves, so the image stays as encodePage would write it.
 * Decoding and the check for flushed form both go through PageReader, which takes in the header
 * when it is constructed and stops at the first field cut off.
 */
#include <algorithm>
#include <cassert>
#include <cstring>

#include "btree/page.h"
#include "util/le.h"

namespace ftindex {

// NumBytes is the offset where the last entry ends: a leaf holding only "zebra" gets 17 + 5 + 8 =
// 30. Run this again after any change to KeyList, because encodePage writes both counts as they
// stand.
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
    p += kPageWordBytes;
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
  // The page's entries fit it: a split or an insert that let them overrun is a bug of ours.
  assert(page.NumBytes >= 0 && static_cast<size_t>(page.NumBytes) <= pageSize);
  for (const KeyRecord& entry : page.KeyList) {
    if (!page.isLeaf()) word(entry.PgNum);
    word(entry.KeyLen());
    std::memcpy(p, entry.StoredKey.data(), entry.StoredKey.size());
    p += entry.StoredKey.size();
    if (page.isLeaf()) word(entry.Posting);
  }
  std::memset(p, kPageFill, pageSize - (p - buf));
}

void insertLeafEntry(unsigned char* page, size_t at, size_t entriesEnd, std::string_view key, POSTINGSPTR posting) {
  assert(page[0] == kLeaf && at >= PAGEHEADERSIZE && at <= entriesEnd &&
         io::get32(page + kLeafNumBytesAt) == static_cast<int32_t>(entriesEnd));
  const size_t entrySize = KEYOVERHEAD + key.size();
  // The tail moves first, since the new entry is written over its old place. The page size is not
  // known here, so the caller must make sure that entriesEnd + entrySize fits it.
  std::memmove(page + at + entrySize, page + at, entriesEnd - at);
  io::put32(page + at, static_cast<int32_t>(key.size()));
  std::memcpy(page + at + kPageWordBytes, key.data(), key.size());
  io::put32(page + at + kPageWordBytes + key.size(), posting);
  io::put32(page + kLeafNumBytesAt, static_cast<int32_t>(entriesEnd + entrySize));
  io::put32(page + kLeafNumKeysAt, io::get32(page + kLeafNumKeysAt) + 1);
}

void eraseLeafEntry(unsigned char* page, size_t at, size_t entriesEnd) {
  assert(page[0] == kLeaf && at >= PAGEHEADERSIZE && at + KEYOVERHEAD <= entriesEnd &&
         io::get32(page + kLeafNumBytesAt) == static_cast<int32_t>(entriesEnd));
  const size_t entrySize = KEYOVERHEAD + static_cast<size_t>(io::get32(page + at));
  assert(at + entrySize <= entriesEnd);
  // With "cat" at 17 and "dog" at 28, ending at 39, erasing "cat" moves 11 bytes down to 17 and
  // turns 28 to 38 back into fill, which inFlushedForm demands.
  std::memmove(page + at, page + at + entrySize, entriesEnd - at - entrySize);
  std::memset(page + entriesEnd - entrySize, kPageFill, entrySize);
  io::put32(page + kLeafNumBytesAt, static_cast<int32_t>(entriesEnd - entrySize));
  io::put32(page + kLeafNumKeysAt, io::get32(page + kLeafNumKeysAt) - 1);
}

PageReader::PageReader(const unsigned char* buf, size_t len) : buf_(buf), len_(len) {
  if (len_ < 1) return;
  type_ = static_cast<char>(buf_[0]);
  pos_ = 1;
  if (!word(pgNum_)) return;
  // An unknown type counts as a good header that gives just type and number, so callers must test
  // the type too before they rely on entries.
  if (!isLeaf() && !isNonLeaf()) {
    headerOk_ = true;
    return;
  }
  const bool read = isLeaf() ? word(next_) && word(numBytes_) && word(numKeys_)
                             : word(numBytes_) && word(numKeys_) && word(finalPtr_);
  // Each entry takes at least KEYOVERHEAD bytes, which bounds NumKeys by the page size.
  headerOk_ = read && numKeys_ >= 0 && static_cast<size_t>(numKeys_) <= len_ / KEYOVERHEAD;
}

bool PageReader::word(int32_t& v) {
  if (len_ - pos_ < kPageWordBytes) return false;
  v = io::get32(buf_ + pos_);
  pos_ += kPageWordBytes;
  return true;
}

namespace {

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

bool inFlushedForm(const unsigned char* buf, size_t len) {
  PageReader page(buf, len);
  if (!page.headerOk() || !(page.isLeaf() || page.isNonLeaf()) || !page.skipRest()) return false;
  const size_t end = page.position();
  // NumBytes must name the place where the entries really end: a leaf that says 40 while its
  // entries end at 39 fails.
  return page.NumBytes() >= 0 && static_cast<size_t>(page.NumBytes()) == end &&
         std::all_of(buf + end, buf + len, [](unsigned char c) { return c == kPageFill; });
}

bool decodePage(const unsigned char* buf, size_t len, PageHdr& page) {
  reset(page);
  if (len < 1) return false;
  // The fields read so far are set even when the page is damaged: a report names them.
  PageReader in(buf, len);
  page.PgTypeID = in.PgTypeID();
  page.PgNum = in.PgNum();
  page.PgNumOfNxtLfPg = in.PgNumOfNxtLfPg();
  page.NumBytes = in.NumBytes();
  page.NumKeys = in.NumKeys();
  page.PtrToFinalRtgPg = in.PtrToFinalRtgPg();
  if (!in.headerOk()) return false;
  if (!in.isLeaf() && !in.isNonLeaf()) return true;
  // headerOk limits NumKeys to len / KEYOVERHEAD, 8 for a page of 64 bytes, so a damaged count
  // cannot ask for a huge list. If an entry then fails to decode, the list keeps this length
  // although its remaining records were not read.
  page.KeyList.resize(page.NumKeys);
  PageReader::Entry entry;
  for (KeyRecord& record : page.KeyList) {
    if (!in.next(entry)) return false;
    record.PgNum = entry.PgNum;
    record.StoredKey.assign(entry.StoredKey);
    record.Posting = entry.Posting;
  }
  return true;
}

}  // namespace ftindex
