// Routes: non-leaf pages kept decoded, so that a descent through a page it has passed before reads
// the key values of its entries side by side instead of decoding the page again.
//
// An insertion descends from the root for every word, and the upper levels of the tree are the
// same few thousand pages each time: decoding their entries, key by key, was most of a descent.
// A route holds what choosing a child needs of a page: each entry's key value (btree/keyorder.h)
// and child, and the page's PtrToFinalRtgPg. It is taken only from a page whose entries ascend
// strictly by key value, as on every sound page, so that the child it gives is the one
// FindPageNumOfChild gives on the page itself. In a tree in byte order a route holds each entry's
// first eight bytes as an integer (SearchKey::bytePrefixOf) in place of its key value; a key whose
// prefix equals an entry's is not decided by them, and the descent reads the page instead.
//
// A route stands for the page as it was when kept. Whoever changes a page forgets its route
// (forget), and whoever can't tell which pages changed forgets them all (forgetAll): PageStore
// does both. A page is kept at its second passing, so that pages a run passes once cost no more
// than before. The routes are bounded: when the routes forgotten take up as much room as those
// standing, all are forgotten and kept again as descents pass; past kMostBytes no more are kept,
// nor any of a page from kMostPages on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "btree/keyorder.h"
#include "btree/page.h"
#include "util/types.h"

namespace ftindex {

class Routes {
 public:
  explicit Routes(KeyOrder order = KeyOrder::ByKeyValue) : order_(order) {}

  // Bytes kept at most, over all routes: some 650,000 entries, the non-leaf pages of a tree a few
  // times that of 64,000 documents of 500 words.
  static constexpr size_t kMostBytes = size_t{8} << 20;
  // Pages from this number on are never kept, so that what notes each page's route stays within
  // as much again.
  static constexpr size_t kMostPages = kMostBytes / sizeof(uint32_t);

  // One page's route, where it lies among the routes; it holds until they next change (pass,
  // forget, forgetAll). A route's bytes: NumKeys (4), PtrToFinalRtgPg (4), the entries' key values
  // (8 each), their children (4 each), side by side so that one descent's step reads them
  // together.
  class Route {
   public:
    Route() = default;
    explicit operator bool() const { return at_ != nullptr; }

    // The child for a key whose key value is `value`: the child of the first entry whose key
    // value is at least `value`, else the page's PtrToFinalRtgPg.
    PAGENO childFor(double value) const {
      const uint32_t count = word(0);
      uint32_t before = 0;  // the entries before the key: the entries ascend, so they come first
      for (uint32_t k = 0; k < count; ++k) {
        double stored;
        std::memcpy(&stored, at_ + kHeader + k * sizeof(double), sizeof stored);
        before += stored < value;
      }
      return childAfter(before, count);
    }

    // The child for `key` (in the order of the route's tree), or 0 when the route can't tell.
    PAGENO childFor(const SearchKey& key) const {
      if (key.order() == KeyOrder::ByKeyValue) return childFor(key.value());
      const uint64_t prefix = key.bytePrefix();
      const uint32_t count = word(0);
      uint32_t before = 0;
      bool undecided = false;
      for (uint32_t k = 0; k < count; ++k) {
        uint64_t stored;
        std::memcpy(&stored, at_ + kHeader + k * sizeof stored, sizeof stored);
        before += stored < prefix;
        undecided |= stored == prefix;
      }
      return undecided ? 0 : childAfter(before, count);
    }

   private:
    friend class Routes;
    // The child of the entry after the first `before` of the `count`, or the final pointer.
    PAGENO childAfter(uint32_t before, uint32_t count) const {
      return static_cast<PAGENO>(before < count ? word(kHeader + count * sizeof(double) + before * 4) : word(4));
    }
    explicit Route(const unsigned char* at) : at_(at) {}
    uint32_t word(size_t offset) const {
      uint32_t w;
      std::memcpy(&w, at_ + offset, sizeof w);
      return w;
    }
    const unsigned char* at_ = nullptr;
  };

  // The route of page `Page`, or none when none is kept.
  Route find(PAGENO Page) const {
    const uint32_t slot = slotOf(Page);
    return slot >= kFirstRoute ? Route(pool_.data() + (slot - kFirstRoute)) : Route();
  }

  // Notes that a descent passes non-leaf page `page`, found at its own number in the file, whose
  // stored form is known to be sound (PageReader::trustForm); at its second passing it is kept.
  // Its route, or none when none is kept: passed once, entries out of order, or the routes full.
  Route pass(PageReader page);

  // Prefetches the route of `Page`, which is soon read. False, prefetching nothing, when none is
  // kept.
  bool prefetch(PAGENO Page) const;

  // Forgets the route of page `Page`, whose bytes are about to change.
  void forget(PAGENO Page);
  // Forgets every route and every passing.
  void forgetAll();

  // Bytes of the routes standing, and of all kept since the last forgetAll.
  size_t standingBytes() const { return standing_; }
  size_t keptBytes() const { return pool_.size(); }

 private:
  static constexpr size_t kHeader = 8;
  // slotOf_ holds, by page number: kUnseen, kPassedOnce, or kFirstRoute + where its route begins
  // in pool_.
  static constexpr uint32_t kUnseen = 0;
  static constexpr uint32_t kPassedOnce = 1;
  static constexpr uint32_t kFirstRoute = 2;

  uint32_t slotOf(PAGENO Page) const {
    return Page > 0 && static_cast<size_t>(Page) < slotOf_.size() ? slotOf_[Page] : kUnseen;
  }

  // Decodes `page` into a new route, noted in `slot`; false, keeping nothing, when an entry does
  // not decode, the entries do not ascend strictly, or the routes are full.
  bool keep(PageReader& page, uint32_t& slot);
  // Writes the route of `page`, routeBytes(NumKeys) bytes, at `route`; false as for keep.
  bool decode(PageReader& page, unsigned char* route) const;
  static size_t routeBytes(uint32_t count) { return kHeader + count * (sizeof(double) + 4); }

  KeyOrder order_;
  std::vector<uint32_t> slotOf_;
  std::vector<unsigned char> pool_;  // the routes, one after another
  size_t standing_ = 0;              // bytes of routes not forgotten
};

}  // namespace ftindex
