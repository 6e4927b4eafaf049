// Inserting many keys, one after another, with each key's descent made ahead of its turn.
//
// An insertion mostly waits for memory: once the files outgrow the processor's caches, the lower
// pages of its descent and its posting list lie anywhere in them. The pipeline keeps five keys in
// flight, each a step further down than the one behind it: while key k is inserted, key k+1's
// posting list has told where its new entry goes and that slot has been prefetched, the descent
// for key k+2 has reached its place in its leaf and prefetched the key's posting list, the one for
// key k+3 has prefetched its leaf, and the one for key k+4 has passed all but the lowest non-leaf
// page and prefetched that. Each step finds what it reads arrived, and the waits overlap.
//
// A descent made ahead reads the tree as it was before the insertions in front of it. It stands
// for the key's own descent only while those insertions have not changed a page it read, and the
// pipeline knows which they may have changed: an insertion changes its leaf, the pages of its path
// that absorbed a split, and new pages. A descent that read one of those, or that met a damaged
// page, is made again in the key's turn, where it meets the damage just as InsertTree would. The
// tree, the posting lists and every status therefore come out exactly as InsertTree for each key
// in order leaves them.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "btree/keyorder.h"
#include "btree/pagestore.h"
#include "btree/treeinsert.h"
#include "btree/treesearch.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

class InsertionPipeline {
 public:
  InsertionPipeline(PageStore& store, PostingLists& lists) : store_(store), lists_(lists) {}

  // Inserts `keys` in order, each occurring in the document at `TextOffset`, and hands the status
  // of each insertion (as InsertTree returns it) to `inserted`, in order. A fatal error raised by
  // an insertion (util/status.h) leaves the pipeline with the insertions before it done.
  void insertAll(std::span<const std::string_view> keys, TEXTPTR TextOffset,
                 const std::function<void(const Status&)>& inserted);

 private:
  // One key's descent, as far as it has been made ahead of the key's insertion.
  struct Descent {
    enum class Stage {
      None,    // not made, or no longer standing: the insertion descends itself
      Routed,  // through non-leaf pages: `point` is where it goes on
      Placed,  // to the key's place in its leaf
    };
    Stage stage = Stage::None;
    std::optional<SearchKey> key;
    DescentPoint point;
    LeafPlace place;
    std::vector<PAGENO> path;  // the non-leaf pages passed, root first

    // True when the descent read `leaf` as its leaf or one of `nonLeaves` on its way.
    bool read(PAGENO leaf, std::span<const PAGENO> nonLeaves) const;
  };

  // Starts the descent for `key`: through all but the lowest non-leaf page, which it prefetches.
  void route(std::string_view key, Descent& descent);
  // Takes a routed descent `levels` non-leaf pages further down and prefetches the page it reaches.
  void advance(Descent& descent, size_t levels);
  // Takes a routed descent to its place and prefetches the place's posting list.
  void place(Descent& descent);
  // Prefetches the slot that the key of a placed descent goes into in its posting list: a step
  // after place(), the list's count, which says where that slot is, has come.
  void readyToAppend(const Descent& descent);
  // Inserts `key`, no longer than a key may be, at the place of `descent`, descending now unless
  // it was placed ahead; returns what the insertion changed.
  InsertedAt insert(std::string_view key, Descent& descent, TEXTPTR TextOffset);
  // Drops the descents behind insertion k that read a page it changed (`done`).
  void invalidate(const InsertedAt& done, size_t k);

  // The descent of key k.
  Descent& inFlight(size_t k) { return inFlight_[k % inFlight_.size()]; }

  PageStore& store_;
  PostingLists& lists_;
  size_t levels_ = 0;  // non-leaf pages above the leaves, as the last insertion's descent found them
  std::array<Descent, 5> inFlight_;
};

}  // namespace ftindex
