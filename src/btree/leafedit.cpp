/*
 * Edits one leaf entry by either of two routes: the byte offsets in the descent's result address
 * the stored page directly, while its entry position indexes the decoded page.
 */
#include "btree/leafedit.h"

#include "btree/page.h"
#include "util/le.h"

namespace ftindex {

void storePosting(PageStore& store, const LeafPlace& place, POSTINGSPTR posting) {
  if (storedAsFlushed(store, place.leaf, place.entriesEnd)) {
    // A posting has a fixed width, so no other byte of the page changes.
    io::put32(store.editInPlace(pageOffset(store, place.leaf) + static_cast<int64_t>(place.postingAt), kPageWordBytes),
              posting);
    return;
  }
  PageHdr page = FetchPage(store, place.leaf);
  // Positions count from 1: position 1 is KeyList[0].
  page.KeyList[place.position - 1].Posting = posting;
  FlushPage(store, std::move(page));
}

void eraseEntry(PageStore& store, const LeafPlace& place) {
  if (storedAsFlushed(store, place.leaf, place.entriesEnd)) {
    // The span starts at the page's first byte, not at the entry, because the header's counts
    // change too; past entriesEnd there is only fill.
    eraseLeafEntry(store.editInPlace(pageOffset(store, place.leaf), place.entriesEnd), place.entryAt,
                   place.entriesEnd);
    return;
  }
  PageHdr page = FetchPage(store, place.leaf);
  page.KeyList.erase(page.KeyList.begin() + (place.position - 1));
  FlushPage(store, std::move(page));
}

}  // namespace ftindex
