// The two read-only walks over the whole tree: the leaf scan (command P), which visits every key
// in key order along the leaf chain, and the in-order print (command T), which shows the tree's
// shape. Both release every page as soon as they are done with it, and both stop with
// "FetchPage: corrupted Page %d" (status -1) rather than visit a page twice on a damaged tree.
#pragma once

#include <cstdio>
#include <functional>

#include "btree/page.h"
#include "util/def.h"

namespace ftindex {

using Visitor = std::function<void(const KeyRecord&)>;

// Calls `f` for every leaf entry, in ascending key order.
void scanTree(Database& db, const Visitor& f);

// Calls `f` for each entry of leaf `p`, in order.
void scanLeaf(const PageHdr& p, const Visitor& f);

// The visitor of P: prints "key:count" with the number of entries of the key's posting list.
void printOcc(Database& db, const KeyRecord& p);

// The same line, printed to `out`.
void printOcc(Database& db, const KeyRecord& p, std::FILE* out);

// A visitor that prints the key as a line.
void printKey(Database& db, const KeyRecord& p);

// Prints the subtree rooted at `pgNum`, indented 15 blanks per `level`: each separator on its own
// line between its left and right subtrees, each leaf as one line summarising its keys.
void PrintTreeInOrder(Database& db, PAGENO pgNum, int level);

}  // namespace ftindex
