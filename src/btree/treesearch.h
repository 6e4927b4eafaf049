// Finding keys in the tree: a key's place among a page's entries, the child to descend into, and
// the posting offset stored for a key, from the root down.
#pragma once

#include <string_view>
#include <vector>

#include "btree/keyorder.h"
#include "btree/page.h"
#include "btree/pagestore.h"

namespace ftindex {

// Scans `entries`, keys in `order`, in order for `Key`. Found: *Found = 1 and the 1-based position of the equal
// entry. Not found: *Found = 0 and the 0-based index at which Key is to be inserted (the number
// of smaller entries).
int FindInsertionPosition(KeyOrder order, const std::vector<KeyRecord>& entries, std::string_view Key, int* Found);

// The child of non-leaf `page` to follow for `Key`: the child of the first entry whose key is
// greater than or equal to Key, else PtrToFinalRtgPg. A page without entries (a two-entry split
// leaves one) leads to its PtrToFinalRtgPg. The page is read where it lies, and every entry of it
// is checked, so that a page is refused as FetchPage refuses it wherever its damage lies; on a
// page known to be in flushed form (readPage) that check was made once, and the reading stops at
// the child.
PAGENO FindPageNumOfChild(PageReader page, const SearchKey& Key);

// The posting offset of `key` in the subtree rooted at page `PageNo`, or KEYNOTFOUND.
// A descent longer than the file has pages (a cycle in damaged child pointers) is a corrupted
// page; a type byte other than 'L' or 'N' ends the run with status -2.
POSTINGSPTR treesearch(PageStore& store, PAGENO PageNo, std::string_view key);

// Where a key belongs in the tree: its leaf, and its place among the leaf's entries as
// FindInsertionPosition gives it.
struct LeafPlace {
  PAGENO leaf = 0;
  int position = 0;  // found: 1-based position of the equal entry; else the 0-based insertion index
  bool found = false;
  POSTINGSPTR posting = KEYNOTFOUND;  // found: the entry's posting offset...
  size_t postingAt = 0;               // ...and where in the page it is stored
  size_t entryAt = 0;                 // where in the page its entry begins, or would begin
  size_t entriesEnd = 0;              // where in the page the last entry ends

  bool operator==(const LeafPlace&) const = default;
};

// The place of `key` among the entries of leaf `page`, read from where `page` stands: the first
// entry whose key is not below it. An entry that runs past the page is a corrupted page.
LeafPlace placeIn(PageReader& page, const SearchKey& key);

// Descends from page `PageNo` to the leaf that holds, or is to hold, `key`, as treesearch does,
// reading each page where it lies; each non-leaf page passed is pushed on `path` when given. Each
// page is checked as FetchPage checks it; a child pointer out of range is reported as FetchPage
// reports it, and a descent longer than the file has pages (which only a cycle makes) is a
// corrupted page. A page that is neither leaf nor non-leaf is an illegal page type, which the
// operation that descends names (namedOperation).
LeafPlace findLeafPlace(PageStore& store, PAGENO PageNo, const SearchKey& key, std::vector<PAGENO>* path = nullptr);

// Where a descent from the root stands: the page it reads next, and how many it has read.
struct DescentPoint {
  PAGENO page = 1;
  PAGENO depth = 0;
};

// Descends from `point` through at most `levels` non-leaf pages, pushing each on `path`, and
// stops before the page it would read next, which it does not touch: a page's number is known
// before its bytes are needed. A descent that meets a page other than a non-leaf stops before it.
// Checks each page read as findLeafPlace does.
DescentPoint descendLevels(PageStore& store, const SearchKey& key, DescentPoint point, size_t levels,
                           std::vector<PAGENO>& path);

// findLeafPlace, gone on with from `from`, where descendLevels left the same key's descent.
LeafPlace findLeafPlaceFrom(PageStore& store, DescentPoint from, const SearchKey& key,
                            std::vector<PAGENO>* path = nullptr);

}  // namespace ftindex
