/*
 * Walks a tree's leaf entries in key order. first() and seek() descend from page 1 to a leaf, then
 * advance() takes its entries and follows the leaf chain. Pages come in through enter(), and
 * guarded() turns an error raised there into status_ and ends the walk. Both descents start with a
 * fresh reached_, so a page may be read again by a later walk but not within one.
 */
#include "btree/treeiterator.h"

#include "btree/keyorder.h"
#include "btree/treesearch.h"

namespace ftindex {
namespace {

// The child pointers of non-leaf `page`, in order: the entries' children, then the final one.
std::vector<PAGENO> childPointers(PageReader page) {
  std::vector<PAGENO> children;
  PageReader::Entry entry;
  for (NUMKEYS k = 0; k < page.NumKeys() && page.next(entry); ++k) children.push_back(entry.PgNum);
  children.push_back(page.PtrToFinalRtgPg());
  return children;
}

}  // namespace

TreeIterator::TreeIterator(PageStore& store) : store_(store) {}

template <typename F>
void TreeIterator::guarded(F f) {
  status_ = statusOf(f);
  if (!status_.ok()) valid_ = false;
}

PageReader TreeIterator::enter(PAGENO page) {
  if (reached_.reach(page) == Reach::Again) corruptedPage(page);
  PageReader read = readPage(store_, page);  // reports a page out of range
  // Checked whole, as FetchPage checks a page, before anything in it is used.
  PageReader whole = read;
  PageReader::Entry entry;
  if (read.isLeaf() || read.isNonLeaf())
    for (NUMKEYS k = 0; k < read.NumKeys(); ++k)
      if (!whole.next(entry)) corruptedPage(page);
  return read;
}

void TreeIterator::openLeaf(const PageReader& page) {
  if (!page.isLeaf()) illegalPageType(page.PgTypeID(), page.PgNum());
  leaf_ = page;
  left_ = page.NumKeys();
}

void TreeIterator::advance() {
  // A loop, not a single step, because removal can leave a leaf without entries in the middle of
  // the chain.
  while (left_ == 0) {
    if (leaf_.PgNumOfNxtLfPg() == NONEXTLEAF) {
      valid_ = false;
      return;
    }
    openLeaf(enter(leaf_.PgNumOfNxtLfPg()));
  }
  leaf_.next(entry_);
  --left_;
  valid_ = true;
}

void TreeIterator::first() {
  guarded([&] {
    reached_ = ReachedPages(FindNumPagesInTree(store_));
    PageReader page = enter(1);
    while (page.isNonLeaf()) {
      const std::vector<PAGENO> children = childPointers(page);
      page = enter(children.front());
    }
    openLeaf(page);
    advance();
  });
}

void TreeIterator::seek(std::string_view key) {
  guarded([&] {
    reached_ = ReachedPages(FindNumPagesInTree(store_));
    const SearchKey searched = store_.searchKey(key);
    PageReader page = enter(1);
    while (page.isNonLeaf()) page = enter(FindPageNumOfChild(page, searched));
    openLeaf(page);
    // The descent finds a leaf, not an entry: entries before the key are stepped over, into the
    // next leaf if the key follows all of this one's.
    for (advance(); valid_ && searched.compareStored(entry_.StoredKey, entry_.readable) < 0;) advance();
  });
}

void TreeIterator::next() {
  guarded([&] { advance(); });
}

}  // namespace ftindex
