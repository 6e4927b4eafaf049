// The two read-only walks over the whole tree: the leaf scan (command P), which visits every key
// in key order along the leaf chain, and the in-order walk (command T), which shows the tree's
// shape. The console prints what they find (console/printers.h).
#pragma once

#include <functional>
#include <string_view>

#include "btree/page.h"
#include "btree/pagestore.h"
#include "util/status.h"

namespace ftindex {

// Calls `f` with the key and the posting offset of every leaf entry, in ascending key order
// (btree/treeiterator.h): ok, or the fatal error that ended the scan, after every entry before it
// was visited.
Status scanTree(PageStore& store, const std::function<void(std::string_view key, POSTINGSPTR posting)>& f);

// What the in-order walk meets, in order: each leaf at its level, and between the subtrees of two
// children of a non-leaf page, the separator that divides them, at the level of that page.
struct InOrderVisitor {
  std::function<void(const PageHdr& leaf, int level)> leaf;
  std::function<void(std::string_view separator, int level)> separator;
};

// Walks the subtree rooted at `pgNum` in order, the root at `level`: each page's children and
// separators from its first entry to its final pointer. A page reached a second time ends the walk
// with "FetchPage: corrupted Page %d", and an explicit stack keeps any damaged file from making
// it recurse without bound; a page of an illegal type ends it as met by "PrintTreeInOrder".
void walkInOrder(PageStore& store, PAGENO pgNum, int level, const InOrderVisitor& visit);

}  // namespace ftindex
