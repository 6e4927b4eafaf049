#include "btree/treesearch.h"

#include <cassert>
#include <optional>

#include "btree/keyorder.h"
#include "btree/pagestore.h"
#include "util/status.h"

namespace ftindex {
namespace {

// Counts page `Page` as read on a descent that has read `depth` pages before it. On a sound tree
// every root-to-leaf path visits distinct pages, so it is no longer than the file has pages: one
// longer has gone round a cycle. Asked after the page was found in range, so that a child out of
// range is reported as such first.
void countOnDescent(const PageStore& store, PAGENO Page, PAGENO& depth) {
  if (++depth > 1 && depth > FindNumPagesInTree(store)) corruptedPage(Page);
}

// Reads page `Page` on a descent, as countOnDescent counts it.
PageReader readOnDescent(PageStore& store, PAGENO Page, PAGENO& depth) {
  PageReader page = readPage(store, Page);
  countOnDescent(store, Page, depth);
  return page;
}

// The route kept of page `Page` (btree/routes.h), read on a descent in its place: found in range
// and counted as readOnDescent finds and counts the page. None, reading nothing, when none is kept.
// A route stands for a page that was checked whole and has not changed since, so the checks of
// its header can only pass again.
Routes::Route routeOnDescent(PageStore& store, PAGENO Page, PAGENO& depth) {
  const Routes::Route route = store.route(Page);
  if (!route) return route;
  pageBytes(store, Page);
  countOnDescent(store, Page, depth);
  return route;
}

// The child that the bytes of non-leaf page `Page` give for `key`, read where they lie without the
// store's routes or counts; 0 when they give none.
[[maybe_unused]] PAGENO childInBytes(const PageStore& store, PAGENO Page, const SearchKey& key) {
  const unsigned char* bytes = store.file().bytes(pageOffset(store, Page), store.pageSize());
  if (!bytes) return 0;
  try {
    return FindPageNumOfChild(PageReader(bytes, store.pageSize()), key);
  } catch (const StatusError&) {
    return 0;
  }
}

// The child of non-leaf `page` for `key`, on a descent, which the page's route gives once it is
// kept. A route stands for its page until a store into the page forgets it, and so gives the
// child the page gives.
PAGENO childOnDescent(PageStore& store, PageReader page, const SearchKey& key) {
  if (page.formKnown())
    if (const Routes::Route route = store.routes().pass(page))
      if (const PAGENO child = route.childFor(key)) {
        assert(child == FindPageNumOfChild(page, key));
        return child;
      }
  return FindPageNumOfChild(page, key);
}

// One step of a descent at `point`: passes the non-leaf page there, by its route or by its bytes,
// pushing it on `path` when given, and takes `point` on to its child for `key`. A page that is no
// non-leaf is not passed: it comes back read and counted, and `point` stays where it was. Made
// part of both loops that call it: a call of it was a part of every insertion's time that counts
// (docs/performance.md).
[[gnu::always_inline]] inline std::optional<PageReader> passNonLeaf(PageStore& store, const SearchKey& key,
                                                                    DescentPoint& point, std::vector<PAGENO>* path) {
  PAGENO depth = point.depth;
  PAGENO child;
  if (const Routes::Route route = routeOnDescent(store, point.page, depth)) {
    if (path) path->push_back(point.page);
    child = route.childFor(key);
    // A key the route can't place (in byte order, one whose first eight bytes an entry's share) is
    // placed by the page itself, counted already.
    if (child == 0) child = FindPageNumOfChild(readPage(store, point.page), key);
    assert(child == childInBytes(store, point.page, key));
  } else {
    PageReader page = readOnDescent(store, point.page, depth);
    if (!page.isNonLeaf()) return page;
    if (path) path->push_back(point.page);
    child = childOnDescent(store, page, key);
  }
  point = DescentPoint{child, depth};
  return std::nullopt;
}

}  // namespace

// The entries after the place are passed over as FindPageNumOfChild passes them.
LeafPlace placeIn(PageReader& page, const SearchKey& key) {
  LeafPlace place{page.PgNum(), page.NumKeys(), false, KEYNOTFOUND};
  PageReader::Entry entry;
  NUMKEYS k = 0;
  for (; k < page.NumKeys(); ++k) {
    const size_t start = page.position();
    if (!page.next(entry)) corruptedPage(page.PgNum());
    const int order = key.compareStored(entry.StoredKey, entry.readable);
    // A leaf entry's Posting is its last word.
    if (order == 0) place = LeafPlace{page.PgNum(), k + 1, true, entry.Posting, page.position() - kPageWordBytes};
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

int FindInsertionPosition(KeyOrder order, const std::vector<KeyRecord>& entries, std::string_view Key, int* Found) {
  *Found = 0;
  int Count = 0;
  for (const KeyRecord& entry : entries) {
    int Result = CompareKeys(order, Key, entry.StoredKey);
    if (Result == kKeysEqual) {
      *Found = 1;
      return Count + 1;
    }
    if (Result == kKeyBefore) return Count;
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

LeafPlace findLeafPlace(PageStore& store, PAGENO PageNo, const SearchKey& key, std::vector<PAGENO>* path) {
  return findLeafPlaceFrom(store, DescentPoint{PageNo, 0}, key, path);
}

DescentPoint descendLevels(PageStore& store, const SearchKey& key, DescentPoint point, size_t levels,
                           std::vector<PAGENO>& path) {
  // A page that is no non-leaf stops the descent before it: read again, and counted then, by the
  // descent that goes on from here.
  for (; levels > 0; --levels)
    if (passNonLeaf(store, key, point, &path)) break;
  return point;
}

LeafPlace findLeafPlaceFrom(PageStore& store, DescentPoint from, const SearchKey& key, std::vector<PAGENO>* path) {
  for (;;)
    if (std::optional<PageReader> page = passNonLeaf(store, key, from, path)) {
      if (!page->isLeaf()) illegalPageType(page->PgTypeID(), page->PgNum());
      return placeIn(*page, key);
    }
}

POSTINGSPTR treesearch(PageStore& store, PAGENO PageNo, std::string_view key) {
  return namedOperation("treesearch", [&] { return findLeafPlace(store, PageNo, store.searchKey(key)).posting; });
}

}  // namespace ftindex
