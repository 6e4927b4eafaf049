// B+-tree pages built by hand, for tests that need a tree of a given shape or a damaged file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "btree/page.h"
#include "btree/pagestore.h"
#include "util/status.h"
#include "util/le.h"

namespace ftindex::testing {

// A leaf entry: `key` with its posting offset.
inline KeyRecord entry(std::string key, POSTINGSPTR posting) {
  return KeyRecord{.StoredKey = std::move(key), .Posting = posting};
}

// A non-leaf entry: `key` and the child holding the keys up to it.
inline KeyRecord child(PAGENO page, std::string key) {
  return KeyRecord{.PgNum = page, .StoredKey = std::move(key)};
}

inline PageHdr leafPage(PAGENO num, std::vector<KeyRecord> entries, PAGENO next = NONEXTLEAF) {
  PageHdr page{
      .PgTypeID = kLeaf, .PgNum = num, .PgNumOfNxtLfPg = next, .KeyList = std::move(entries)};
  fillIn(page);
  return page;
}

inline PageHdr nonLeafPage(PAGENO num, std::vector<KeyRecord> entries, PAGENO finalPtr) {
  PageHdr page{.PgTypeID = kNonLeaf,
               .PgNum = num,
               .KeyList = std::move(entries),
               .PtrToFinalRtgPg = finalPtr};
  fillIn(page);
  return page;
}

// The fields that a page of its kind stores, as one line: "L #3 bytes 39 keys 2 next 2: cat@400
// dog@408" for a leaf, "N #1 bytes 28 keys 1 final 2: 3<=dog" for a non-leaf.
inline std::string describe(const PageHdr& page) {
  const bool leaf = page.isLeaf();
  std::string s =
      format("%c #%d bytes %d keys %d", page.PgTypeID, page.PgNum, page.NumBytes, page.NumKeys);
  s += leaf ? format(" next %d:", page.PgNumOfNxtLfPg) : format(" final %d:", page.PtrToFinalRtgPg);
  for (const KeyRecord& e : page.KeyList)
    s += leaf ? format(" %s@%d", e.StoredKey.c_str(), e.Posting)
              : format(" %d<=%s", e.PgNum, e.StoredKey.c_str());
  return s;
}

// Writes each page at its own number, in the order given (the file grows one page at a time).
inline void writePages(PageStore& store, std::vector<PageHdr> pages) {
  for (PageHdr& page : pages) FlushPage(store, std::move(page));
}

// The bytes of `page` as a file of `pageSize`-byte pages stores it.
inline std::string pageImage(const PageHdr& page, int pageSize) {
  std::string bytes(pageSize, '\0');
  encodePage(page, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  return bytes;
}

// `bytes` with the 32-bit word at `offset` replaced by `value`.
inline std::string withWord(std::string bytes, size_t offset, int32_t value) {
  io::put32(reinterpret_cast<unsigned char*>(bytes.data() + offset), value);
  return bytes;
}

// Replaces the whole of B-TREE_FILE with `bytes`.
inline void setTreeFile(PageStore& store, const std::string& bytes) {
  store.file().truncate(0);
  store.file().writeAt(0, bytes.data(), bytes.size());
}

// The four bytes of a 32-bit word as the database files store it.
inline std::string le32(int32_t v) {
  unsigned char b[4];
  io::put32(b, v);
  return std::string(reinterpret_cast<char*>(b), 4);
}

}  // namespace ftindex::testing
