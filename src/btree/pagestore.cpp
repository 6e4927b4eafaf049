/*
 * Moves fixed-size pages between the mapped file and its callers. Reads go through pageBytes,
 * which checks the range and counts the read; readPage then looks at the page in place, while
 * FetchPage decodes it into a record. Whole-page writes end in storePage, small edits in
 * editInPlace. Both first drop what is remembered if the file changed elsewhere, and take the
 * file's change count again last, so that their own change is not mistaken for an outside one.
 */
#include "btree/pagestore.h"

#include <algorithm>
#include <cassert>

#include "util/status.h"

namespace ftindex {

PAGENO FindNumPagesInTree(const PageStore& store) {
  // The division leaves a partial page at the end uncounted: 150 bytes at 64 a page are 2 pages.
  int64_t pages = ffsize(store.file()) / store.pageSize();
  return static_cast<PAGENO>(std::min<int64_t>(pages, INT32_MAX));
}

PAGENO getNewPageNum(const PageStore& store) {
  int64_t pages = ffsize(store.file()) / store.pageSize();
  return static_cast<PAGENO>(std::min<int64_t>(pages + 1, INT32_MAX));
}

void corruptedPage(PAGENO Page) { raise(Status::corrupted(Status::Condition::PageCorrupted, Status::Facts{.where = Page})); }

const unsigned char* pageBytes(PageStore& store, PAGENO Page) {
  PAGENO numPages = FindNumPagesInTree(store);
  if (Page <= 0 || Page > numPages)
    raise(Status::corrupted(Status::Condition::PageOutOfRange, Status::Facts{.where = Page, .other = numPages}));
  store.countRead();
  return store.file().bytes(pageOffset(store, Page), store.pageSize());  // within the file: Page <= numPages
}

PageReader readPage(PageStore& store, PAGENO Page) {
  const unsigned char* bytes = pageBytes(store, Page);
  // The first line is read at once; the next ones meanwhile.
  prefetchBytes(bytes + kCacheLineBytes, std::min(store.pageSize(), kPrefetchedPageBytes) - kCacheLineBytes);
  PageReader page(bytes, store.pageSize());
  if (!page.headerOk() || page.PgNum() != Page) corruptedPage(Page);
  if (!store.formKnown(Page)) {
    // A page in another form is still returned, but untrusted and not noted, so its next visit
    // checks it whole again.
    if (!inFlushedForm(bytes, store.pageSize())) return page;
    store.knowForm(Page);
  }
  page.trustForm();
  return page;
}

PageHdr FetchPage(PageStore& store, PAGENO Page) {
  PageHdr page;
  if (!decodePage(pageBytes(store, Page), store.pageSize(), page) || page.PgNum != Page) corruptedPage(Page);
  return page;
}

bool storedAsFlushed(PageStore& store, PAGENO Page, size_t entriesEnd) {
  const PageReader page = readPage(store, Page);
  return page.formKnown() && static_cast<size_t>(page.NumBytes()) == entriesEnd;
}

void PageStore::knowForm(PAGENO Page) {
  // Comes before the mark: a forgetting still due would wipe the new mark at the next formKnown.
  forgetIfChangedElsewhere();
  if (static_cast<size_t>(Page) >= formKnown_.size()) formKnown_.resize(static_cast<size_t>(Page) + 1, false);
  formKnown_[Page] = true;
}

void PageStore::storePage(PAGENO Page, const unsigned char* encoded) {
  // Without this, taking the count below would pass an outside change off as seen, and stale marks
  // and routes would stand.
  forgetIfChangedElsewhere();
  routes_.forget(Page);
  file_.writeAt(pageOffset(*this, Page), encoded, pageSize_);
  changesSeen_ = file_.changes();
  if (encoded[0] == kLeaf || encoded[0] == kNonLeaf) knowForm(Page);
}

unsigned char* PageStore::editInPlace(int64_t offset, size_t n) {
  forgetIfChangedElsewhere();
  // From byte offset to page number: with pages of 64 bytes, offset 130 gives 130 / 64 + 1 = 3,
  // the page that starts at 128.
  routes_.forget(static_cast<PAGENO>(offset / pageSize_ + 1));
  unsigned char* bytes = file_.change(offset, n);
  changesSeen_ = file_.changes();
  return bytes;
}

void FlushPage(PageStore& store, PageHdr&& page) {
  // A page is written over itself or as the next page at the end: the file grows a page at a time.
  assert(page.PgNum >= 1 && page.PgNum <= getNewPageNum(store));
  fillIn(page);
  if (page.NumBytes > store.pageSize())
    raise(Status::aborted(Status::Condition::PageTooBig, Status::Facts{.where = page.PgNum, .number = page.NumBytes}));
  // Encoded aside and stored in one copy, so that the page in the file is whole at every moment
  // but the shortest.
  unsigned char* encoded = store.scratch();
  encodePage(page, encoded, store.pageSize());
  store.storePage(page.PgNum, encoded);
}

void CreateRoot(PageStore& store) {
  PageHdr root;
  root.PgTypeID = kLeaf;
  // In an empty file getNewPageNum is 1, so this write appends the page; otherwise it replaces
  // page 1.
  root.PgNum = 1;
  root.PgNumOfNxtLfPg = NONEXTLEAF;
  FlushPage(store, std::move(root));
}

void illegalPageType(char PgTypeID, PAGENO PgNum, const char* operation) {
  raise(Status::aborted(Status::Condition::IllegalPageType,
                        Status::Facts{.operation = operation, .where = PgNum, .number = PgTypeID}));
}

}  // namespace ftindex
