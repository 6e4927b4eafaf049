// Finding keys in the tree: a key's place among a page's entries, the child to descend into, and
// the posting offset stored for a key, from the root down.
#pragma once

#include <string_view>
#include <vector>

#include "btree/page.h"
#include "btree/pagecache.h"
#include "common/def.h"

namespace ftindex {

// Scans `entries` in order for `Key`. Found: *Found = 1 and the 1-based position of the equal
// entry. Not found: *Found = 0 and the 0-based index at which Key is to be inserted (the number
// of smaller entries).
int FindInsertionPosition(const std::vector<KeyRecord>& entries, std::string_view Key, int* Found);

// The child of non-leaf `page` to follow for `Key`: the child of the first entry whose key is
// greater than or equal to Key, else PtrToFinalRtgPg. A page without entries (a two-entry split
// leaves one) leads to its PtrToFinalRtgPg.
PAGENO FindPageNumOfChild(const PageHdr& page, std::string_view Key);

// The posting offset of `key` in the subtree rooted at page `PageNo`, or KEYNOTFOUND.
// A descent longer than the file has pages (a cycle in damaged child pointers) is a corrupted
// page; a type byte other than 'L' or 'N' ends the run with status -2.
POSTINGSPTR treesearch(Database& db, PAGENO PageNo, std::string_view key);

// The posting offset of `key` in leaf `page`, or KEYNOTFOUND.
POSTINGSPTR searchLeaf(const PageHdr& page, std::string_view key);

// FindInsertionPosition over the entries of `page` for a key whose key value is `keyValue`.
int findKeyValue(const PageHdr& page, double keyValue, int* Found);

// FindPageNumOfChild over the key values of non-leaf `page` for a key whose key value is
// `keyValue`.
PAGENO childOfKeyValue(const CachedPage& page, double keyValue);

// The leaf that holds, or is to hold, a key of value `keyValue`, reached from page `PageNo` as
// treesearch descends (pages read with readPage into `scratch`), each non-leaf page passed pushed
// on `path` when given. A page that is neither leaf nor non-leaf ends the run with `where` in the
// message. Valid until the next page is read or written.
const CachedPage& descendToLeaf(Database& db, PAGENO PageNo, double keyValue, const char* where,
                                CachedPage& scratch, std::vector<PAGENO>* path = nullptr);

// Fetches the page to descend into next from non-leaf `page` for `key`, on the way down from the
// root: `depth` counts the pages already passed, so that a cycle is caught.
PageHdr FetchChild(Database& db, const PageHdr& page, std::string_view key, PAGENO& depth);

}  // namespace ftindex
