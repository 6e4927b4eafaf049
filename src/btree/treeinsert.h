// Insertion into the B+-tree.
//
// InsertTree records that a word occurs in a document: a known key gets the document appended to
// its posting list, a new key gets a one-entry list and a leaf entry. Overfull pages split on the
// way back up; a split of the root makes the tree one level taller while the root stays at page 1.
//
// Writes of one insertion, in order: the posting block, the leaf, each parent from the bottom up,
// then (after a root split) page 1 and the moved page. A leaf is rewritten only when its entries
// or a posting offset in it changed. The file grows by one page per split and one more per root
// split.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "btree/page.h"
#include "util/def.h"

namespace ftindex {

// The result of a split, handed to the parent level.
struct upKey {
  PAGENO left;      // the page that was split; it keeps the lower part
  PAGENO right;     // the new page, holding the upper part
  std::string key;  // the separator: keys in left's subtree are <= key, keys in right's are greater
};

// Inserts word `Key` (lower-case letters) occurring in the document at `TextOffset`. A key of
// more than MAXWORDSIZE or PAGESIZE - 36 characters, or one that no split could fit into a page,
// is refused with a message and nothing is written.
void InsertTree(Database& db, std::string_view Key, TEXTPTR TextOffset);

// True when InsertTree refuses `Key` for its length alone: more than MAXWORDSIZE or
// PAGESIZE - 36 characters.
bool keyTooLong(const Database& db, std::string_view Key);

// Inserts into the subtree rooted at `PageNo`; the split of that page, if it split.
std::optional<upKey> PropagatedInsertion(Database& db, PAGENO PageNo, std::string_view Key,
                                         TEXTPTR TextOffset);

// Absorbs a child's split into non-leaf `page`, consuming it.
std::optional<upKey> InsertKeyInNonLeaf(Database& db, PageHdr&& page, std::optional<upKey> MiddleKey);

// Splits overfull `page` (see chooseSplit), writing the old page and then the new one.
upKey SplitPage(Database& db, PageHdr&& page);

// Grows a new root at `RootPageNum` (always 1) above the split of the old root, which moves to
// the end of the file.
void SplitRoot(Database& db, PAGENO RootPageNum, upKey&& split);

}  // namespace ftindex
