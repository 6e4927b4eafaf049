// The walk of B-TREE_FILE that check and stats share. Every page reachable from the root is read
// from its raw bytes and checked before anything in it is followed, so damage is reported, never
// fatal, and no page is entered twice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/database.h"
#include "check/problems.h"

namespace ftindex {

struct LeafEntry {
  PAGENO page;          // the leaf that holds it
  std::string key;
  POSTINGSPTR posting;  // offset of the key's posting block
};

struct TreeFacts {
  int64_t pages = 0;         // whole pages in the file
  int64_t leafPages = 0;     // pages reached that decode, by kind
  int64_t nonLeafPages = 0;
  int height = 0;            // levels from the root down to the first leaf; 0 without a root
  int64_t bytesUsed = 0;     // NumBytes summed over the pages counted above
  std::vector<LeafEntry> entries;  // the entries of the leaves reached, in key order
};

// Walks the tree from page 1 and reports each broken invariant as one problem:
// - the file is a whole number of pages, at least one, of a page size that holds a header;
// - each page decodes, is 'L' or 'N', stores its own number, has NumBytes equal to the bytes of
//   its header and entries, and '0' in every byte after them;
// - keys are words as indexing enters them (lower-case letters; in the unicode format, folded
//   words) of at most MAXWORDSIZE bytes, strictly ascending in the tree's key order within a
//   page, and within the range the separators above give their subtree;
// - every child pointer is in range, every page is reached exactly once from the root, and all
//   leaves are at the same depth;
// - each leaf's next-leaf pointer names the next leaf in key order, and the last one's is -3.
// A leaf without entries, the root or another, and a separator that no leaf holds any more are
// what removal leaves (btree/treeremove.h): neither is a problem.
// Time and memory are linear in the size of the file.
TreeFacts walkTree(const Database& db, Problems& problems);

}  // namespace ftindex
