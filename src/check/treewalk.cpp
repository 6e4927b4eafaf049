#include "check/treewalk.h"

#include <algorithm>
#include <optional>

#include "btree/keyorder.h"
#include "btree/page.h"
#include "btree/pagestore.h"
#include "btree/pagewalk.h"
#include "text/unicodewords.h"

namespace ftindex {
namespace {

// The keys a subtree may hold: after `low`, up to `high` and the keys equal to it, in the tree's
// key order.
struct Bounds {
  std::optional<std::string> low;
  std::optional<std::string> high;

  bool holds(KeyOrder order, std::string_view key) const {
    return (!low || CompareKeys(order, key, *low) == kKeyAfter) && (!high || CompareKeys(order, key, *high) != kKeyAfter);
  }
};

// A page still to be visited: where its pointer came from and what it may hold.
struct Visit {
  // Taken from a parent as stored, so it may be any number until visit() has checked it.
  PAGENO page;
  PAGENO parent;  // 0 for the root
  int depth;      // 1 for the root
  Bounds bounds;
};

bool isLowerCaseWord(const std::string& key) {
  return std::all_of(key.begin(), key.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// True when `key` is one whole word that the unicode format folds to itself.
bool isFoldedWord(const std::string& key) {
  UnicodeWords words(key);
  return words.next() && words.begin() == 0 && words.end() == key.size() && words.word() == key && !words.next();
}

// True when `key` is a word as indexing in `format` enters it; else what it is not, for the report.
const char* notAWordOf(WordFormat format, const std::string& key) {
  if (format == WordFormat::Unicode) return isFoldedWord(key) ? nullptr : "a word as the unicode format folds it";
  return isLowerCaseWord(key) ? nullptr : "a word of lower-case letters";
}

class TreeWalk {
 public:
  TreeWalk(const Database& db, Problems& problems) : db_(db), problems_(problems) {}

  TreeFacts run() {
    if (!countPages()) return std::move(facts_);
    walk_.emplace(static_cast<PAGENO>(facts_.pages), Walk::Order::DepthFirst);
    buffer_.resize(db_.PAGESIZE());
    walk_->add(Visit{1, 0, 1, {}});
    for (Visit next; walk_->next(next);) visit(next);
    reportUnreached();
    checkLeafChain();
    return std::move(facts_);
  }

 private:
  // Sets facts_.pages; false when there is no page to walk.
  bool countPages() {
    int64_t size = db_.tree().file().size();
    if (size % db_.PAGESIZE() != 0)
      problems_.report("%s: %lld bytes is not a whole number of %d-byte pages", BTREEFILE,
                       static_cast<long long>(size), db_.PAGESIZE());
    // Pages past the largest page number can't be pointed at; they are not walked.
    facts_.pages = std::min<int64_t>(size / db_.PAGESIZE(), INT32_MAX);
    if (facts_.pages == 0) problems_.report("%s: no root page", BTREEFILE);
    return facts_.pages > 0;
  }

  void visit(const Visit& v) {
    // Must come before the read: it keeps the offset within the file's whole pages, and stops a
    // pointer back to an earlier page from looping.
    switch (walk_->reach(v.page)) {
      case Reach::OutOfRange:
        problems_.report("page %d: child pointer %d is out of range 1..%lld", v.parent, v.page,
                         static_cast<long long>(facts_.pages));
        return;
      case Reach::Again: problems_.report("page %d: reached a second time, from page %d", v.page, v.parent); return;
      case Reach::First: break;
    }
    std::optional<PageHdr> page = readPage(v.page);
    if (!page) return;
    // Bad keys don't stop the visit; the page's entries or children are still taken.
    checkKeys(*page, v);
    facts_.bytesUsed += page->NumBytes;
    if (page->isLeaf())
      visitLeaf(*page, v);
    else
      addChildren(*page, v);
  }

  // The page decoded from its bytes and checked on its own; nullopt when it can't be used.
  std::optional<PageHdr> readPage(PAGENO p) {
    db_.tree().file().readAt(pageOffset(db_.tree(), p), buffer_.data(), buffer_.size());
    PageHdr page;
    if (!decodePage(buffer_.data(), buffer_.size(), page)) {
      problems_.report("page %d: does not decode: its %d entries run past the end of the page", p, page.NumKeys);
      return std::nullopt;
    }
    if (!page.isLeaf() && !page.isNonLeaf()) {
      problems_.report("page %d: type byte 0x%02x is neither 'L' nor 'N'", p,
                       static_cast<unsigned char>(page.PgTypeID));
      return std::nullopt;
    }
    if (page.PgNum != p) problems_.report("page %d: stores page number %d", p, page.PgNum);
    int64_t used = PAGEHEADERSIZE;
    for (const KeyRecord& entry : page.KeyList) used += entry.diskSize();
    if (page.NumBytes != used)
      problems_.report("page %d: NumBytes is %d, its %d entries end at byte %lld", p, page.NumBytes,
                       page.NumKeys, static_cast<long long>(used));
    checkFill(p, used);
    return page;
  }

  void checkFill(PAGENO p, int64_t used) {
    auto bad = std::find_if(buffer_.begin() + used, buffer_.end(), [](unsigned char c) { return c != kPageFill; });
    if (bad != buffer_.end())
      problems_.report("page %d: byte %lld is 0x%02x, the fill after the entries must be '0'", p,
                       static_cast<long long>(bad - buffer_.begin()), *bad);
  }

  void checkKeys(const PageHdr& page, const Visit& v) {
    const std::string* previous = nullptr;
    for (const KeyRecord& entry : page.KeyList) {
      const std::string& key = entry.StoredKey;
      if (const char* notA = notAWordOf(db_.wordFormat(), key))
        problems_.report("page %d: key %s is not %s", v.page, quoted(key).c_str(), notA);
      if (key.size() > MAXWORDSIZE)
        problems_.report("page %d: key %s is longer than %d bytes", v.page, quoted(key).c_str(), MAXWORDSIZE);
      if (previous && CompareKeys(db_.keyOrder(), *previous, key) != kKeyBefore)
        problems_.report("page %d: key %s does not sort after the key %s before it", v.page,
                         quoted(key).c_str(), quoted(*previous).c_str());
      if (!v.bounds.holds(db_.keyOrder(), key))
        problems_.report("page %d: key %s lies outside the key range that page %d gives it", v.page,
                         quoted(key).c_str(), v.parent);
      previous = &key;
    }
  }

  void visitLeaf(const PageHdr& page, const Visit& v) {
    ++facts_.leafPages;
    // The first leaf met sets the height and later ones are held to it: after a first leaf at
    // depth 3, one at depth 2 is reported and the height stays 3.
    if (facts_.height == 0)
      facts_.height = v.depth;
    else if (v.depth != facts_.height)
      problems_.report("page %d: leaf at depth %d, the first leaf is at depth %d", v.page, v.depth, facts_.height);
    for (const KeyRecord& entry : page.KeyList) facts_.entries.push_back({v.page, entry.StoredKey, entry.Posting});
    leaves_.push_back({v.page, page.PgNumOfNxtLfPg});
  }

  // Entry k's child holds the keys after entry k-1's and up to its own; the final pointer the
  // keys after the last entry. Added last child first, so that leaves are met in key order.
  void addChildren(const PageHdr& page, const Visit& v) {
    ++facts_.nonLeafPages;
    std::vector<Visit> children;
    std::optional<std::string> low = v.bounds.low;
    for (const KeyRecord& entry : page.KeyList) {
      children.push_back({entry.PgNum, v.page, v.depth + 1, {low, entry.StoredKey}});
      low = entry.StoredKey;
    }
    children.push_back({page.PtrToFinalRtgPg, v.page, v.depth + 1, {low, v.bounds.high}});
    for (auto child = children.rbegin(); child != children.rend(); ++child) walk_->add(std::move(*child));
  }

  // Joins neighbouring unreached pages into one problem. If 3, 4 and 5 of 6 pages are unreached,
  // it reports pages 3-5 and goes on at 6.
  void reportUnreached() {
    // The 64-bit counter can step past INT32_MAX, the largest page count, without overflowing.
    for (int64_t p = 1; p <= facts_.pages; ++p) {
      if (walk_->reached(static_cast<PAGENO>(p))) continue;
      int64_t last = p;
      while (last < facts_.pages && !walk_->reached(static_cast<PAGENO>(last + 1))) ++last;
      if (last == p)
        problems_.report("page %lld: not reachable from the root", static_cast<long long>(p));
      else
        problems_.report("pages %lld-%lld: not reachable from the root", static_cast<long long>(p),
                         static_cast<long long>(last));
      p = last;
    }
  }

  // Compares each stored pointer with the order in which the walk met the leaves. A leaf that
  // could not be used is not in leaves_, so the leaf before it is reported too: if page 3 of the
  // chain 2, 3, 4 doesn't decode, page 2 points to 3 where 4 is expected.
  void checkLeafChain() {
    for (size_t i = 0; i < leaves_.size(); ++i) {
      auto [page, next] = leaves_[i];
      if (i + 1 == leaves_.size()) {
        if (next != NONEXTLEAF)
          problems_.report("page %d: next-leaf pointer is %d, the last leaf's must be %d", page, next, NONEXTLEAF);
      } else if (next != leaves_[i + 1].first) {
        problems_.report("page %d: next-leaf pointer is %d, the next leaf in key order is %d", page, next,
                         leaves_[i + 1].first);
      }
    }
  }

  const Database& db_;
  Problems& problems_;
  using Walk = PageWalk<Visit>;

  TreeFacts facts_;
  std::optional<Walk> walk_;  // once the pages are counted
  // The raw bytes of the page being visited, overwritten by each read.
  std::vector<unsigned char> buffer_;
  std::vector<std::pair<PAGENO, PAGENO>> leaves_;  // each leaf reached, in key order, and its next-leaf pointer
};

}  // namespace

TreeFacts walkTree(const Database& db, Problems& problems) { return TreeWalk(db, problems).run(); }

}  // namespace ftindex
