// A B+-tree page in memory, and its on-disk encoding.
//
// B-TREE_FILE is an array of pages of exactly PAGESIZE bytes; page p starts at byte
// (p - 1) * PAGESIZE and page 1 is always the root. Integers are 32-bit little-endian, unaligned.
//
//   Leaf page                              Non-leaf page
//   offset size                            offset size
//    0     1   'L'                          0     1   'N'
//    1     4   PgNum                        1     4   PgNum
//    5     4   PgNumOfNxtLfPg (-3: last)    5     4   NumBytes
//    9     4   NumBytes                     9     4   NumKeys
//   13     4   NumKeys                     13     4   PtrToFinalRtgPg
//   17     ... NumKeys entries:            17     ... NumKeys entries:
//              KeyLen(4) key Posting(4)               child PgNum(4) KeyLen(4) key
//   NumBytes   fill '0' up to PAGESIZE      NumBytes   fill '0' up to PAGESIZE
//
// So NumBytes = PAGEHEADERSIZE + sum(KeyLen + KEYOVERHEAD). The fill is the digit '0' (0x30).
//
// Within a page the entries ascend strictly by key value. In a non-leaf page entry k's child
// holds the keys greater than entry k-1's key and less than or equal to entry k's key;
// PtrToFinalRtgPg holds the keys greater than the last one. All leaves are at the same depth.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/le.h"
#include "util/types.h"

namespace ftindex {

inline constexpr char kLeaf = 'L';
inline constexpr char kNonLeaf = 'N';
inline constexpr int PAGEHEADERSIZE = 17;
inline constexpr int KEYOVERHEAD = 8;
// Every integer of a page is one word of this many bytes; an entry holds two beside its key.
inline constexpr size_t kPageWordBytes = 4;
static_assert(KEYOVERHEAD == 2 * kPageWordBytes);
// Where a leaf's header keeps NumBytes and NumKeys (see the layout above).
inline constexpr size_t kLeafNumBytesAt = 9, kLeafNumKeysAt = 13;
// A key may have at most PAGESIZE - kKeyLengthMargin bytes, and at most MAXWORDSIZE (keyTooLong).
inline constexpr int kKeyLengthMargin = 36;
inline constexpr unsigned char kPageFill = '0';
// The smallest page size: a new tree's root is an empty leaf, a page header alone.
inline constexpr int kMinPageSize = PAGEHEADERSIZE;

// One entry of a page. Fields that the page's kind does not use hold no meaning.
struct KeyRecord {
  PAGENO PgNum = 0;         // non-leaf: child holding the keys <= StoredKey (and > the previous)
  std::string StoredKey;    // the key
  POSTINGSPTR Posting = 0;  // leaf: offset of the key's posting block in POSTINGSFILE

  KEYLEN KeyLen() const { return static_cast<KEYLEN>(StoredKey.size()); }
  // Bytes the entry occupies on disk.
  NUMBYTES diskSize() const { return KeyLen() + KEYOVERHEAD; }
};

// One page in memory: a private copy owned by whoever fetched or built it; the copy dies with its
// owner, written (FlushPage) or not.
struct PageHdr {
  char PgTypeID = kLeaf;
  PAGENO PgNum = 0;
  PAGENO PgNumOfNxtLfPg = NONEXTLEAF;  // leaf only
  NUMBYTES NumBytes = PAGEHEADERSIZE;  // as stored, or as fillIn last computed it
  NUMKEYS NumKeys = 0;                 // as stored, or as fillIn last computed it
  std::vector<KeyRecord> KeyList;      // the entries, in ascending key order
  PAGENO PtrToFinalRtgPg = 0;          // non-leaf only: child for keys after the last entry

  bool isLeaf() const { return PgTypeID == kLeaf; }
  bool isNonLeaf() const { return PgTypeID == kNonLeaf; }
};

// Recomputes NumBytes and NumKeys from the entries.
void fillIn(PageHdr& page);

// Writes `page` into `buf` of `pageSize` bytes, fill included. Requires page.NumBytes, as fillIn
// computes it, to be at most pageSize.
void encodePage(const PageHdr& page, unsigned char* buf, size_t pageSize);

// Inserts the leaf entry of `key` and `posting` into the encoded leaf at `page`, whose entries end
// at byte `entriesEnd`, at byte `at` (where an entry starts, or entriesEnd): the entries from
// there on move up to make room, and NumBytes and NumKeys count the new entry. Requires a leaf
// whose NumBytes is entriesEnd and room for the entry: entriesEnd + KEYOVERHEAD + key.size() bytes
// of the page are written, those past them left as they are.
void insertLeafEntry(unsigned char* page, size_t at, size_t entriesEnd, std::string_view key, POSTINGSPTR posting);

// Takes the leaf entry that starts at byte `at` out of the encoded leaf at `page`, whose entries
// end at byte `entriesEnd`: the entries after it move down, NumBytes and NumKeys count it no more,
// and the bytes it leaves at the end of the entries become fill, so that the page reads as the
// encoding of the entries left. Requires a leaf whose NumBytes is entriesEnd and an entry at `at`
// that ends within it; only the first entriesEnd bytes of the page are written.
void eraseLeafEntry(unsigned char* page, size_t at, size_t entriesEnd);

// Reads a page from `len` bytes at `buf` into `page`, every field of which it sets, using again
// the memory of the entries `page` held before. False when the page is damaged: a field or an
// entry runs past `len`, or a count or key length is negative. A type byte other than 'L' or 'N'
// gives a page with only PgTypeID and PgNum set; its users reject it.
bool decodePage(const unsigned char* buf, size_t len, PageHdr& page);

// A stored page read where it lies, without a copy: its header, then its entries one at a time,
// never past its end. It accepts and refuses exactly the pages that decodePage does.
class PageReader {
 public:
  // One entry, pointing into the page's bytes. Fields that the page's kind does not store are 0.
  struct Entry {
    PAGENO PgNum = 0;
    std::string_view StoredKey;
    POSTINGSPTR Posting = 0;
    size_t readable = 0;  // bytes of the page from the key's first on
  };

  // Reads the header of the `len` bytes at `buf`.
  PageReader(const unsigned char* buf, size_t len);

  // False when the header is damaged; for a type byte other than 'L' or 'N' only PgTypeID and
  // PgNum are read, and the page has no entries to read.
  bool headerOk() const { return headerOk_; }
  char PgTypeID() const { return type_; }
  PAGENO PgNum() const { return pgNum_; }
  PAGENO PgNumOfNxtLfPg() const { return next_; }
  NUMBYTES NumBytes() const { return numBytes_; }
  NUMKEYS NumKeys() const { return numKeys_; }
  PAGENO PtrToFinalRtgPg() const { return finalPtr_; }
  bool isLeaf() const { return type_ == kLeaf; }
  bool isNonLeaf() const { return type_ == kNonLeaf; }

  // Where in the page the next field to read lies.
  size_t position() const { return pos_; }

  // Reads the next of the NumKeys entries into `entry`; false when the entry runs past the end of
  // the page. Requires headerOk() and fewer entries read than NumKeys.
  bool next(Entry& entry) {
    // Beside its key an entry holds two words: its child and KeyLen (non-leaf) or KeyLen and
    // Posting (leaf).
    const size_t left = len_ - pos_;
    if (left < KEYOVERHEAD) return false;
    const unsigned char* at = buf_ + pos_;
    const bool leaf = isLeaf();
    const int32_t keyLen = io::get32(at + (leaf ? 0 : kPageWordBytes));
    if (keyLen < 0 || left - KEYOVERHEAD < static_cast<size_t>(keyLen)) return false;
    const unsigned char* key = at + (leaf ? kPageWordBytes : KEYOVERHEAD);
    entry.StoredKey = std::string_view(reinterpret_cast<const char*>(key), keyLen);
    entry.readable = len_ - (key - buf_);
    if (leaf)
      entry.Posting = io::get32(key + keyLen);
    else
      entry.PgNum = io::get32(at);
    pos_ += KEYOVERHEAD + keyLen;
    ++read_;
    return true;
  }

  // Passes over the entries not read yet, as calls of next() would, reading only their key
  // lengths; false when one runs past the end of the page. On a page whose form is known
  // (trustForm) it goes straight to where they end.
  bool skipRest() {
    if (formKnown_) {
      pos_ = static_cast<size_t>(numBytes_);
      read_ = numKeys_;
      return true;
    }
    const size_t lengthAt = isLeaf() ? 0 : kPageWordBytes;
    for (; read_ < numKeys_; ++read_) {
      const size_t left = len_ - pos_;
      if (left < KEYOVERHEAD) return false;
      const int32_t keyLen = io::get32(buf_ + pos_ + lengthAt);
      if (keyLen < 0 || left - KEYOVERHEAD < static_cast<size_t>(keyLen)) return false;
      pos_ += KEYOVERHEAD + keyLen;
    }
    return true;
  }

  // Tells the reader that the page is in flushed form (inFlushedForm), as its reader knows from
  // an earlier check: its entries then need no checking to be passed over.
  void trustForm() { formKnown_ = true; }
  bool formKnown() const { return formKnown_; }

 private:
  bool word(int32_t& v);

  const unsigned char* buf_;
  size_t len_;
  size_t pos_ = 0;
  bool headerOk_ = false;
  char type_ = 0;
  PAGENO pgNum_ = 0;
  PAGENO next_ = NONEXTLEAF;
  NUMBYTES numBytes_ = PAGEHEADERSIZE;
  NUMKEYS numKeys_ = 0;
  PAGENO finalPtr_ = 0;
  NUMKEYS read_ = 0;        // entries read or passed over so far
  bool formKnown_ = false;  // see trustForm
};

// True when the `len` bytes at `buf` are a page exactly as encodePage writes one: a sound header
// of type 'L' or 'N', every entry within the page, NumBytes where the entries end and the fill
// '0' in every byte after them. Such a page reads the same however far into it a reader goes.
bool inFlushedForm(const unsigned char* buf, size_t len);

}  // namespace ftindex
