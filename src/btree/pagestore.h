// The page store: B-TREE_FILE as pages where they lie in its mapping, and moving one page between
// the file and a record in memory.
//
// B-TREE_FILE is an array of pages of exactly PAGESIZE bytes; page p starts at byte
// (p - 1) * PAGESIZE and page 1 is always the root (the format is in btree/page.h). A page record
// is a private copy; it is consumed by exactly one FlushPage, or released unwritten by going out
// of scope. Every flush stores the whole page into the mapping at once, so the file is current
// after every page write. The file only grows, one page at a time, when page getNewPageNum() is
// flushed.
//
// A page that can't be what it must be raises a fatal error (util/status.h): a page number out of
// range or a page that does not decode is corrupted ("FetchPage: corrupted Page 7"), a page too
// large to write or of an illegal type is aborted.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "btree/keyorder.h"
#include "btree/page.h"
#include "btree/routes.h"
#include "util/mappedfile.h"
#include "util/types.h"

namespace ftindex {

class PageStore {
 public:
  PageStore() = default;
  // The pages of `file`, each `pageSize` bytes (positive), their keys in `order`.
  PageStore(io::MappedFile&& file, int pageSize, KeyOrder order = KeyOrder::ByKeyValue)
      : file_(std::move(file)), pageSize_(pageSize), keyOrder_(order), routes_(order), changesSeen_(file_.changes()) {}

  int pageSize() const { return pageSize_; }
  KeyOrder keyOrder() const { return keyOrder_; }
  // `key` as a descent of this tree compares it.
  SearchKey searchKey(std::string_view key) const { return SearchKey(key, keyOrder_); }
  io::MappedFile& file() { return file_; }
  const io::MappedFile& file() const { return file_; }

  // Pages read so far: what a walk or a query cost.
  uint64_t pagesRead() const { return pagesRead_; }
  void countRead() { ++pagesRead_; }

  // Which pages are known to be in flushed form (inFlushedForm, btree/page.h), so that a visit need
  // not check them whole again. A page becomes known when a visit checked it whole or a flush wrote
  // it, and stays known through the edits in place (editInPlace), each of which keeps that form.
  // Every other change to the file (a transaction undone, bytes written past the store) shows in
  // the file's count of changes, and all is forgotten: each page is then checked anew.
  bool formKnown(PAGENO Page) {
    forgetIfChangedElsewhere();
    return Page > 0 && static_cast<size_t>(Page) < formKnown_.size() && formKnown_[Page];
  }
  // Page `Page` is in flushed form as the file holds it now.
  void knowForm(PAGENO Page);

  // The non-leaf pages kept decoded (btree/routes.h). Each store into a page forgets its route,
  // and a change to the file other than through this store forgets them all.
  Routes::Route route(PAGENO Page) {
    forgetIfChangedElsewhere();
    return routes_.find(Page);
  }
  Routes& routes() { return routes_; }
  const Routes& routes() const { return routes_; }

  // Stores the `pageSize()` bytes of `encoded`, a page in flushed form, as page `Page`.
  void storePage(PAGENO Page, const unsigned char* encoded);
  // The `n` bytes at `offset` of the file, all in one page, to be changed by an edit that leaves
  // the page they lie in as it found it: in flushed form, or not (btree/leafedit.h,
  // insertLeafEntry).
  unsigned char* editInPlace(int64_t offset, size_t n);

  // Room to encode one page in, before it is stored.
  unsigned char* scratch() {
    scratch_.resize(pageSize_);
    return scratch_.data();
  }

 private:
  // Forgets which pages are known when the file changed other than through this store.
  void forgetIfChangedElsewhere() {
    if (file_.changes() == changesSeen_) return;
    std::fill(formKnown_.begin(), formKnown_.end(), false);
    routes_.forgetAll();
    changesSeen_ = file_.changes();
  }

  io::MappedFile file_;
  int pageSize_ = 0;
  KeyOrder keyOrder_ = KeyOrder::ByKeyValue;
  std::vector<unsigned char> scratch_;
  uint64_t pagesRead_ = 0;
  std::vector<bool> formKnown_;  // by page number
  Routes routes_;
  uint64_t changesSeen_ = 0;     // the file's count of changes when formKnown_ was last true to it
};

// Offset of page `page` in the file, in 64 bits so that no page number or size overflows it.
inline int64_t pageOffset(const PageStore& store, PAGENO page) {
  return (static_cast<int64_t>(page) - 1) * store.pageSize();
}

// The PAGESIZE stored bytes of page `Page`, where they lie in the mapping, unchecked. A page
// number out of range is corrupted, with the message "FetchPage: Pagenum %d out of range (%d,%d)"
// before "FetchPage: corrupted Page %d". Every page read counts in pagesRead().
const unsigned char* pageBytes(PageStore& store, PAGENO Page);

// The bytes of a cache line, and how much of a page a prefetch takes: its header and first
// entries, which are what a descent mostly reads of it.
inline constexpr int kCacheLineBytes = 64;
inline constexpr int kPrefetchedPageBytes = 1024;

// Prefetches the cache lines of the `n` bytes at `bytes` all at once. A page is read from its
// first byte to its entries' end, and lines prefetched together arrive together rather than one
// after the other.
inline void prefetchBytes(const unsigned char* bytes, int n) {
  for (int at = 0; at < n; at += kCacheLineBytes) __builtin_prefetch(bytes + at);
}

// A hint that page `Page` is soon read: its route, or else its first kPrefetchedPageBytes, are
// prefetched. Reads nothing and checks nothing; a page out of range is passed over.
inline void prefetchPage(const PageStore& store, PAGENO Page) {
  if (store.routes().prefetch(Page)) return;  // the descent reads the route, not the page
  if (const unsigned char* bytes = store.file().bytes(pageOffset(store, Page), store.pageSize()))
    prefetchBytes(bytes, std::min(store.pageSize(), kPrefetchedPageBytes));
}

// Reads page `Page` into a record. A page number out of range is corrupted as for pageBytes;
// so is a page whose stored number disagrees with its position or whose entries do not decode.
PageHdr FetchPage(PageStore& store, PAGENO Page);

// Reads page `Page` in place, as FetchPage reads it into a record: its stored number is checked.
// A page in flushed form is read as such (PageReader::trustForm): checked whole the first time it
// is read after a change, and then known (PageStore::formKnown).
PageReader readPage(PageStore& store, PAGENO Page);

// Raises "FetchPage: corrupted Page %d".
[[noreturn]] void corruptedPage(PAGENO Page);

// True when page `Page`, whose entries end at byte `entriesEnd` (as a PageReader read them), is
// stored exactly as FlushPage stores the record that FetchPage reads from it: its NumBytes is
// where its entries end and every byte after them is the fill '0'. A change of a field of such a
// page may then be stored in place, byte for byte what fetching, changing and flushing it gives.
bool storedAsFlushed(PageStore& store, PAGENO Page, size_t entriesEnd);

// Writes `page` at its own PgNum (after fillIn). A page larger than PAGESIZE is aborted
// ("FlushPage: page %d too big: %d bytes" and "execution aborted") and nothing is written.
void FlushPage(PageStore& store, PageHdr&& page);

// Writes page 1 as an empty leaf: the root of a new tree.
void CreateRoot(PageStore& store);

// Number of whole pages in the file.
PAGENO FindNumPagesInTree(const PageStore& store);

// The number of the page that the next write at the end of the file creates. It reserves
// nothing: that page must be written before this is asked again.
PAGENO getNewPageNum(const PageStore& store);

// Raises Aborted, Condition::IllegalPageType, for a page whose type byte is neither 'L' nor 'N',
// met by `operation`; where the page is met on a road that several operations take, the one that
// took it names itself on the way out (namedOperation).
[[noreturn]] void illegalPageType(char PgTypeID, PAGENO PgNum, const char* operation = "");
[[noreturn]] inline void illegalPageType(const PageHdr& page, const char* operation) {
  illegalPageType(page.PgTypeID, page.PgNum, operation);
}

// `status` of the operation named `operation`: a page of an illegal type met on a road that does
// not name it is said as met by `operation`; any other condition is as it was.
inline Status namedBy(const char* operation, const Status& status) {
  if (status.condition() != Status::Condition::IllegalPageType || !status.facts().operation.empty()) return status;
  return status.metBy(operation);
}

// Runs `f`, the operation named `operation`, naming it in what it raises (namedBy).
template <typename F>
decltype(auto) namedOperation(const char* operation, F&& f) {
  try {
    return f();
  } catch (const StatusError& error) {
    raise(namedBy(operation, error.status()));
  }
}

}  // namespace ftindex
