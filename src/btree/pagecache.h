// The tree pages one command has read or written, so that it reads each at most once.
//
// An insertion descends from the root for every word of a document; without this cache each
// descent would read the root and the upper levels again. The cache is write-through: FlushPage
// writes a page to the file first and then keeps what it wrote, so a kept page is always a copy
// of what the file holds. It exists only while a command is under way (CommandScope) and
// Tuning::keepPages is on, and is dropped whole when the command ends. Its memory is bounded:
// a page that would take it past kBudgetBytes makes it start afresh.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "btree/page.h"
#include "common/def.h"

namespace ftindex {

// A page as a descent uses it: with the key value of each of its entries, in entry order, worked
// out the first time a descent passes through it, so that the upper levels, which every descent
// passes, compare numbers only.
class CachedPage {
 public:
  CachedPage() = default;
  explicit CachedPage(PageHdr&& read) : page(std::move(read)) {}

  // The key values of the entries of `page`.
  const std::vector<double>& values() const;

  PageHdr page;

 private:
  mutable std::vector<double> keyValues_;
  mutable bool valued_ = false;  // keyValues_ worked out
};

// `page` (a leaf or a non-leaf, as fillIn left it) as FetchPage would read it back once written:
// the fields its kind does not store hold what decoding gives them.
PageHdr asStored(PageHdr&& page);

class PageCache {
 public:
  static constexpr size_t kBudgetBytes = 2 << 20;

  // The kept copy of page `number`, or null.
  const CachedPage* find(PAGENO number) const;

  // Keeps `page` (replacing what was kept under its number) and returns the kept copy.
  const CachedPage& keep(PageHdr&& page);

  // Drops the copy of page `number`, if one is kept.
  void forget(PAGENO number);

 private:
  std::unordered_map<PAGENO, CachedPage> pages_;
  size_t bytes_ = 0;  // an estimate of the memory held by pages_
};

// The cache of the command under way, or null when no command is under way or pages are not kept.
PageCache* commandPages(Database& db);

// Page `Page` as a descent reads it: the command's kept copy, read and kept on first use; without
// a page cache, fetched into `scratch`. Valid until the next page is read or written.
const CachedPage& readPage(Database& db, PAGENO Page, CachedPage& scratch);

}  // namespace ftindex
