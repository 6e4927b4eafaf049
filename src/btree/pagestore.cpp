#include "btree/pagestore.h"

#include <algorithm>

#include "util/status.h"

namespace ftindex {

PAGENO FindNumPagesInTree(const PageStore& store) {
  int64_t pages = store.file().size() / store.pageSize();
  return static_cast<PAGENO>(std::min<int64_t>(pages, INT32_MAX));
}

PAGENO getNewPageNum(const PageStore& store) {
  int64_t pages = store.file().size() / store.pageSize();
  return static_cast<PAGENO>(std::min<int64_t>(pages + 1, INT32_MAX));
}

void corruptedPage(PAGENO Page) { raise(Status::corrupted(format("FetchPage: corrupted Page %d\n", Page), Page)); }

const unsigned char* pageBytes(PageStore& store, PAGENO Page) {
  PAGENO numPages = FindNumPagesInTree(store);
  if (Page <= 0 || Page > numPages)
    raise(Status::corrupted(
        format("FetchPage: Pagenum %d out of range (%d,%d)\nFetchPage: corrupted Page %d\n", Page, 1, numPages, Page),
        Page));
  store.countRead();
  return store.file().bytes(pageOffset(store, Page), store.pageSize());  // within the file: Page <= numPages
}

PageReader readPage(PageStore& store, PAGENO Page) {
  const unsigned char* bytes = pageBytes(store, Page);
  prefetchBytes(bytes + 64, std::min(store.pageSize(), 1024) - 64);
  PageReader page(bytes, store.pageSize());
  if (!page.headerOk() || page.PgNum() != Page) corruptedPage(Page);
  return page;
}

PageHdr FetchPage(PageStore& store, PAGENO Page) {
  PageHdr page;
  if (!decodePage(pageBytes(store, Page), store.pageSize(), page) || page.PgNum != Page) corruptedPage(Page);
  return page;
}

bool storedAsFlushed(PageStore& store, PAGENO Page, size_t entriesEnd) {
  const PageReader page = readPage(store, Page);
  if (page.NumBytes() < 0 || static_cast<size_t>(page.NumBytes()) != entriesEnd) return false;
  const unsigned char* bytes = store.file().bytes(pageOffset(store, Page), store.pageSize());
  return std::all_of(bytes + entriesEnd, bytes + store.pageSize(), [](unsigned char c) { return c == PAGEFILL; });
}

void FlushPage(PageStore& store, PageHdr&& page) {
  fillIn(page);
  if (page.NumBytes > store.pageSize())
    raise(Status::aborted(format("FlushPage: page %d too big: %d bytes\nexecution aborted\n", page.PgNum, page.NumBytes)));
  // Encoded aside and stored in one copy, so that the page in the file is whole at every moment
  // but the shortest.
  unsigned char* encoded = store.scratch();
  encodePage(page, encoded, store.pageSize());
  store.file().writeAt(pageOffset(store, page.PgNum), encoded, store.pageSize());
}

void CreateRoot(PageStore& store) {
  PageHdr root;
  root.PgTypeID = LEAF;
  root.PgNum = 1;
  root.PgNumOfNxtLfPg = NONEXTLEAF;
  FlushPage(store, std::move(root));
}

void illegalPageType(const char* where, char PgTypeID, PAGENO PgNum) {
  raise(Status::aborted(format("%s: Illegal PageType:%cin page# %d - aborting\n", where, PgTypeID, PgNum)));
}

}  // namespace ftindex
