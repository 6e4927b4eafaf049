#include "query/leafwalk.h"

#include "btree/keyorder.h"
#include "btree/pagestore.h"
#include "btree/treesearch.h"
#include "util/fatal.h"

namespace ftindex {
namespace {

// The leaf where `key` belongs: the one descent of a lookup.
PageHdr leafFor(Database& db, std::string_view key) {
  PAGENO depth = 1;
  PageHdr page = FetchPage(db, 1);
  while (page.isNonLeaf()) page = FetchChild(db, page, key, depth);
  return page;
}

}  // namespace

void walkLeavesFrom(Database& db, std::string_view from, const std::function<bool(const KeyRecord&)>& within,
                    const Visitor& f) {
  PageHdr leaf = leafFor(db, from);
  // On a sound tree the chain holds each leaf once, so it is no longer than the file has pages.
  const PAGENO maxLeaves = FindNumPagesInTree(db);
  for (PAGENO leaves = 1;; ++leaves) {
    if (!leaf.isLeaf()) illegalPageType("walkLeavesFrom", leaf);
    for (const KeyRecord& entry : leaf.KeyList) {
      if (CompareKeys(entry.StoredKey, from) == KEY_BEFORE) continue;
      if (!within(entry)) return;
      f(entry);
    }
    if (leaf.PgNumOfNxtLfPg == NONEXTLEAF) return;
    // Fetched first, so that a next leaf past the file is reported as FetchPage reports it.
    leaf = FetchPage(db, leaf.PgNumOfNxtLfPg);
    if (leaves >= maxLeaves) die(-1, "FetchPage: corrupted Page %d\n", leaf.PgNum);
  }
}

}  // namespace ftindex
