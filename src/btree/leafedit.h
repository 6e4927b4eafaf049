// Changes to one entry of a leaf that a descent found (LeafPlace, btree/treesearch.h) in the tree
// as it is now. Either way a change comes out byte for byte as fetching the leaf, changing its
// record and flushing it (FlushPage) would leave it: where the leaf is stored as a flush stores it
// (storedAsFlushed), only the bytes that change are stored, in place, in one change; otherwise the
// leaf is fetched, changed and flushed whole.
#pragma once

#include "btree/pagestore.h"
#include "btree/treesearch.h"
#include "util/types.h"

namespace ftindex {

// Stores `posting` as the posting offset of the entry found at `place` (place.found).
void storePosting(PageStore& store, const LeafPlace& place, POSTINGSPTR posting);

// Takes the entry found at `place` (place.found) out of its leaf: the entries after it move down
// and the leaf's NumBytes and NumKeys count it no more. The leaf may be left without entries.
void eraseEntry(PageStore& store, const LeafPlace& place);

}  // namespace ftindex
