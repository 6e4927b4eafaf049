#include "btree/traverse.h"

#include "btree/pagewalk.h"
#include "btree/treeiterator.h"

namespace ftindex {

Status scanTree(PageStore& store, const std::function<void(std::string_view key, POSTINGSPTR posting)>& f) {
  TreeIterator entries(store);
  for (entries.first(); entries.valid(); entries.next()) f(entries.key(), entries.value());
  return namedBy("scanTree", entries.status());
}

void walkInOrder(PageStore& store, PAGENO pgNum, int level, const InOrderVisitor& visit) {
  // A non-leaf page on the current path, with the index of its next child to walk.
  struct Frame {
    PageHdr page;
    size_t next = 0;
    int level = 0;
  };
  PageWalk<Frame> walk(FindNumPagesInTree(store), PageWalk<Frame>::Order::DepthFirst);
  auto enter = [&](PAGENO page, int lvl) {
    if (walk.reach(page) == Reach::Again) corruptedPage(page);
    PageHdr fetched = FetchPage(store, page);  // reports a page out of range
    if (fetched.isLeaf()) return visit.leaf(fetched, lvl);
    if (!fetched.isNonLeaf()) illegalPageType(fetched, "PrintTreeInOrder");
    walk.add(Frame{std::move(fetched), 0, lvl});
  };
  enter(pgNum, level);
  for (Frame top; walk.next(top);) {
    const std::vector<KeyRecord>& entries = top.page.KeyList;
    if (top.next > entries.size()) continue;
    // Step k meets the separator before child k (none before the first), then child k; the last
    // step's child is PtrToFinalRtgPg.
    const size_t k = top.next++;
    if (k > 0) visit.separator(entries[k - 1].StoredKey, top.level);
    const PAGENO child = k < entries.size() ? entries[k].PgNum : top.page.PtrToFinalRtgPg;
    const int childLevel = top.level + 1;
    walk.add(std::move(top));
    enter(child, childLevel);
  }
}

}  // namespace ftindex
