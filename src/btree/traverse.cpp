#include "btree/traverse.h"

#include <vector>

#include "btree/pagestore.h"
#include "util/fatal.h"
#include "postings/blockstore.h"

namespace ftindex {
namespace {

// Remembers the pages a walk has fetched, so that a cycle in damaged pointers ends it.
class VisitedPages {
 public:
  explicit VisitedPages(const Database& db) : seen_(FindNumPagesInTree(db) + 1, false) {}

  PageHdr fetch(Database& db, PAGENO page) {
    if (page > 0 && static_cast<size_t>(page) < seen_.size()) {
      if (seen_[page]) die(-1, "FetchPage: corrupted Page %d\n", page);
      seen_[page] = true;
    }
    return FetchPage(db, page);  // reports a page out of range
  }

 private:
  std::vector<bool> seen_;
};

PAGENO firstChild(const PageHdr& page) {
  return page.KeyList.empty() ? page.PtrToFinalRtgPg : page.KeyList.front().PgNum;
}

void indent(Database& db, int level) { std::fprintf(db.out, "%*s", 15 * level, ""); }

void printLeafSummary(Database& db, const PageHdr& leaf, int level) {
  if (!leaf.KeyList.empty()) {
    indent(db, level);
    std::fprintf(db.out, "%s ", leaf.KeyList.front().StoredKey.c_str());
    if (leaf.KeyList.size() > 1) std::fprintf(db.out, "... %s ", leaf.KeyList.back().StoredKey.c_str());
  }
  std::fprintf(db.out, "(%d) \n", static_cast<int>(leaf.KeyList.size()));
}

}  // namespace

void scanLeaf(const PageHdr& p, const Visitor& f) {
  for (const KeyRecord& entry : p.KeyList) f(entry);
}

void scanTree(Database& db, const Visitor& f) {
  VisitedPages visited(db);
  PageHdr page = visited.fetch(db, 1);
  while (page.isNonLeaf()) page = visited.fetch(db, firstChild(page));
  for (;;) {
    if (!page.isLeaf()) illegalPageType("scanTree", page);
    scanLeaf(page, f);
    if (page.PgNumOfNxtLfPg == NONEXTLEAF) break;
    page = visited.fetch(db, page.PgNumOfNxtLfPg);
  }
}

void printOcc(Database& db, const KeyRecord& p) { printOcc(db, p, db.out); }

void printOcc(Database& db, const KeyRecord& p, std::FILE* out) {
  std::fprintf(out, "%s:%d\n", p.StoredKey.c_str(), readPostingCount(db, p.Posting));
}

void printKey(Database& db, const KeyRecord& p) { std::fprintf(db.out, "%s\n", p.StoredKey.c_str()); }

void PrintTreeInOrder(Database& db, PAGENO pgNum, int level) {
  // An explicit stack of the pages on the current path, each with the index of its next entry
  // to print, so that no damaged file can make the walk recurse without bound.
  struct Frame {
    PageHdr page;
    size_t next = 0;
    int level;
  };
  VisitedPages visited(db);
  std::vector<Frame> stack;
  auto enter = [&](PAGENO page, int lvl) {
    PageHdr fetched = visited.fetch(db, page);
    if (fetched.isLeaf()) return printLeafSummary(db, fetched, lvl);
    if (!fetched.isNonLeaf()) illegalPageType("PrintTreeInOrder", fetched);
    stack.push_back(Frame{std::move(fetched), 0, lvl});
  };
  enter(pgNum, level);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const std::vector<KeyRecord>& entries = top.page.KeyList;
    if (top.next > entries.size()) {
      stack.pop_back();
      continue;
    }
    // Step k prints the separator before child k (none before the first), then child k; the
    // last step's child is PtrToFinalRtgPg.
    size_t k = top.next++;
    if (k > 0) {
      indent(db, top.level);
      std::fprintf(db.out, "%s \n", entries[k - 1].StoredKey.c_str());
    }
    enter(k < entries.size() ? entries[k].PgNum : top.page.PtrToFinalRtgPg, top.level + 1);
  }
}

}  // namespace ftindex
