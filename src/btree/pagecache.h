// The tree pages one command has read or written, so that it reads each at most once.
//
// An insertion descends from the root for every word of a document; without this cache each
// descent would read the root and the upper levels again. The cache is write-through: FlushPage
// writes a page to the file first and then keeps what it wrote, so a kept page is always a copy
// of what the file holds. It is used only while a command is under way (CommandScope) and
// Tuning::keepPages is on, and every page in it is dropped when the command ends. Its memory is
// bounded: a page that would take it past kBudgetBytes makes it start afresh.
//
// The memory itself outlives the command, every page in it dropped, so that the next command
// fills it again without allocating: a page is decoded into the entries an earlier one left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "btree/page.h"
#include "common/def.h"

namespace ftindex {

// A page as a descent uses it: with the key values of its entries worked out in entry order as
// far as a search has needed them, and kept, so that the upper levels, which every descent
// passes, compare numbers only, and a search that stops early works out no more.
class CachedPage {
 public:
  CachedPage() = default;
  explicit CachedPage(PageHdr&& read) : page(std::move(read)) {}

  // The key value of entry `k` of `page` (k < its number of entries).
  double keyValue(size_t k) const {
    while (keyValues_.size() <= k) valueNext();
    return keyValues_[k];
  }

  // Forgets the key values worked out, for a page that `page` no longer is.
  void resetValues() { keyValues_.clear(); }

  PageHdr page;

 private:
  void valueNext() const;

  mutable std::vector<double> keyValues_;  // of the first entries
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

  // Keeps page `number` as fill(PageHdr&) writes it, into a record that holds whatever an earlier
  // page left there (fill sets every field), and returns the kept copy. When fill throws, nothing
  // is kept under the number.
  template <typename Fill>
  const CachedPage& keepFilled(PAGENO number, Fill fill) {
    Slot& slot = claim(number);
    fill(slot.kept.page);
    return admit(slot);
  }

  // Drops the copy of page `number`, if one is kept.
  void forget(PAGENO number);

  // Drops every page.
  void clear();

 private:
  struct Slot {
    CachedPage kept;
    PAGENO number = 0;
    bool valid = false;  // kept holds page `number`
    size_t bytes = 0;    // counted in bytes_ while valid
  };
  struct IndexEntry {
    PAGENO number = 0;
    uint32_t slot = 0;
    uint64_t generation = 0;  // the entry is empty unless it is generation_
  };

  static constexpr size_t kNoSlot = SIZE_MAX;

  // Where in slots_ this command's slot for `number` is, valid or not; kNoSlot when it has none.
  size_t slotIndexOf(PAGENO number) const;
  // The slot of `number`, dropped, ready to be filled: its own, or a free one given to it.
  Slot& claim(PAGENO number);
  // Marks the filled slot valid and counts it, within the budget.
  const CachedPage& admit(Slot& filled);
  // Drops every page but the one in `filled`, which becomes the first slot; returns that slot.
  Slot& startAfreshWith(Slot& filled);
  void index(uint32_t slot);
  void growIndex();

  // Slots 0..used_-1 belong to this command; the others wait to be used again. A deque, so that
  // a page handed out stays where it is while others are added.
  std::deque<Slot> slots_;
  size_t used_ = 0;
  std::vector<IndexEntry> index_;  // open addressing, linear probing; a power of two in size
  uint64_t generation_ = 1;        // clear() moves it on, which empties the index at once
  size_t bytes_ = 0;               // an estimate of the memory held by the valid slots
};

// The cache of the command under way, or null when no command is under way or pages are not kept.
PageCache* commandPages(Database& db);

// Page `Page` as a descent reads it: the command's kept copy, read and kept on first use; without
// a page cache, fetched into `scratch`. Valid until the next page is read or written.
const CachedPage& readPage(Database& db, PAGENO Page, CachedPage& scratch);

}  // namespace ftindex
