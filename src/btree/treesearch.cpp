#include "btree/treesearch.h"

#include "btree/keyorder.h"
#include "btree/pagestore.h"

namespace ftindex {
namespace {

// Reads page `Page` on a descent that has read `depth` pages before it, and counts it. On a sound
// tree every root-to-leaf path visits distinct pages, so it is no longer than the file has pages:
// one longer has gone round a cycle. Asked after the page was read, so that a child out of range
// is reported as such first.
PageReader readOnDescent(PageStore& store, PAGENO Page, PAGENO& depth) {
  PageReader page = readPage(store, Page);
  if (++depth > 1 && depth > FindNumPagesInTree(store)) corruptedPage(Page);
  return page;
}

// The place of `key` among the entries of leaf `page`, as FindInsertionPosition gives it. The
// entries after the place are passed over as FindPageNumOfChild passes them.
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
      if (!place.found) place.position = k;
      place.entryAt = start;
      break;
    }
  }
  if (!page.skipRest()) corruptedPage(page.PgNum());
  place.entriesEnd = page.position();
  if (k == page.NumKeys()) place.entryAt = place.entriesEnd;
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
      if (!page.skipRest()) corruptedPage(page.PgNum());
      return entry.PgNum;
    }
  }
  return page.PtrToFinalRtgPg();
}

LeafPlace findLeafPlace(PageStore& store, PAGENO PageNo, const SearchKey& key, const char* where,
                        std::vector<PAGENO>* path) {
  return findLeafPlaceFrom(store, DescentPoint{PageNo, 0}, key, where, path);
}

DescentPoint descendLevels(PageStore& store, const SearchKey& key, DescentPoint point, size_t levels,
                           std::vector<PAGENO>& path) {
  for (; levels > 0; --levels) {
    PAGENO depth = point.depth;
    PageReader page = readOnDescent(store, point.page, depth);
    if (!page.isNonLeaf()) break;  // read again, and counted then, by the descent that goes on from here
    path.push_back(page.PgNum());
    point = DescentPoint{FindPageNumOfChild(page, key), depth};
  }
  return point;
}

LeafPlace findLeafPlaceFrom(PageStore& store, DescentPoint from, const SearchKey& key, const char* where,
                            std::vector<PAGENO>* path) {
  PAGENO depth = from.depth;
  PageReader page = readOnDescent(store, from.page, depth);
  while (page.isNonLeaf()) {
    if (path) path->push_back(page.PgNum());
    page = readOnDescent(store, FindPageNumOfChild(page, key), depth);
  }
  if (!page.isLeaf()) illegalPageType(where, page.PgTypeID(), page.PgNum());
  return placeIn(page, key);
}

POSTINGSPTR treesearch(PageStore& store, PAGENO PageNo, std::string_view key) {
  return findLeafPlace(store, PageNo, SearchKey(key), "treesearch").posting;
}

}  // namespace ftindex
