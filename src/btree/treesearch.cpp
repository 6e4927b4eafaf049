#include "btree/treesearch.h"

#include "btree/keyorder.h"
#include "btree/pagestore.h"

namespace ftindex {
namespace {

// On a sound tree every root-to-leaf path visits distinct pages, so it is no longer than the file
// has pages: one longer has gone round a cycle. Asked after the child was read, so that a child
// out of range is reported as such first.
void checkDepth(const PageStore& store, PAGENO& depth, PAGENO child) {
  if (++depth > FindNumPagesInTree(store)) corruptedPage(child);
}

// The place of `key` among the entries of leaf `page`, as FindInsertionPosition gives it. The
// entries after the place are passed over by their lengths, as FindPageNumOfChild passes them.
LeafPlace placeIn(PageReader& page, const SearchKey& key) {
  LeafPlace place{page.PgNum(), page.NumKeys(), false, KEYNOTFOUND};
  PageReader::Entry entry;
  NUMKEYS k = 0;
  for (; k < page.NumKeys(); ++k) {
    const size_t start = page.position();
    if (!page.next(entry)) corruptedPage(page.PgNum());
    const int order = key.compareStored(entry.StoredKey, entry.readable);
    if (order == 0) place = LeafPlace{page.PgNum(), k + 1, true, entry.Posting, page.position() - 4};
    if (order >= 0) {
      if (!place.found) {
        place.position = k;
        place.insertAt = start;
      }
      break;
    }
  }
  if (k < page.NumKeys() && !page.skip(page.NumKeys() - k - 1)) corruptedPage(page.PgNum());
  place.entriesEnd = page.position();
  if (k == page.NumKeys()) place.insertAt = place.entriesEnd;
  return place;
}

}  // namespace

int FindInsertionPosition(const std::vector<KeyRecord>& entries, std::string_view Key, int* Found) {
  *Found = 0;
  int Count = 0;
  for (const KeyRecord& entry : entries) {
    int Result = CompareKeys(Key, entry.StoredKey);
    if (Result == KEYS_EQUAL) {
      *Found = 1;
      return Count + 1;
    }
    if (Result == KEY_BEFORE) return Count;
    ++Count;
  }
  return Count;
}

PAGENO FindPageNumOfChild(PageReader page, const SearchKey& Key) {
  PageReader::Entry entry;
  for (NUMKEYS k = 0; k < page.NumKeys(); ++k) {
    if (!page.next(entry)) corruptedPage(page.PgNum());
    if (Key.compareStored(entry.StoredKey, entry.readable) >= 0) {
      if (!page.skip(page.NumKeys() - k - 1)) corruptedPage(page.PgNum());
      return entry.PgNum;
    }
  }
  return page.PtrToFinalRtgPg();
}

LeafPlace findLeafPlace(PageStore& store, PAGENO PageNo, const SearchKey& key, const char* where,
                        std::vector<PAGENO>* path) {
  PAGENO depth = 1;
  PageReader page = readPage(store, PageNo);
  while (page.isNonLeaf()) {
    if (path) path->push_back(page.PgNum());
    const PAGENO child = FindPageNumOfChild(page, key);
    page = readPage(store, child);
    checkDepth(store, depth, child);
  }
  if (!page.isLeaf()) illegalPageType(where, page.PgTypeID(), page.PgNum());
  return placeIn(page, key);
}

POSTINGSPTR treesearch(PageStore& store, PAGENO PageNo, std::string_view key) {
  return findLeafPlace(store, PageNo, SearchKey(key), "treesearch").posting;
}

}  // namespace ftindex
