#include "btree/pagestore.h"

#include <algorithm>

#include "util/fatal.h"

namespace ftindex {

PAGENO FindNumPagesInTree(const Database& db) {
  int64_t pages = db.fpbtree.size() / db.PAGESIZE;
  return static_cast<PAGENO>(std::min<int64_t>(pages, INT32_MAX));
}

PAGENO getNewPageNum(const Database& db) {
  int64_t pages = db.fpbtree.size() / db.PAGESIZE;
  return static_cast<PAGENO>(std::min<int64_t>(pages + 1, INT32_MAX));
}

void corruptedPage(PAGENO Page) { die(-1, "FetchPage: corrupted Page %d\n", Page); }

const unsigned char* pageBytes(Database& db, PAGENO Page) {
  PAGENO numPages = FindNumPagesInTree(db);
  if (Page <= 0 || Page > numPages) {
    std::fprintf(db.out, "FetchPage: Pagenum %d out of range (%d,%d)\n", Page, 1, numPages);
    corruptedPage(Page);
  }
  ++db.pagesFetched;
  return db.fpbtree.bytes(pageOffset(db, Page), db.PAGESIZE);  // within the file: Page <= numPages
}

PageReader readPage(Database& db, PAGENO Page) {
  PageReader page(pageBytes(db, Page), db.PAGESIZE);
  if (!page.headerOk() || page.PgNum() != Page) corruptedPage(Page);
  return page;
}

PageHdr FetchPage(Database& db, PAGENO Page) {
  PageHdr page;
  if (!decodePage(pageBytes(db, Page), db.PAGESIZE, page) || page.PgNum != Page) corruptedPage(Page);
  return page;
}

bool storedAsFlushed(Database& db, PAGENO Page, size_t entriesEnd) {
  const PageReader page = readPage(db, Page);
  if (page.NumBytes() < 0 || static_cast<size_t>(page.NumBytes()) != entriesEnd) return false;
  const unsigned char* bytes = db.fpbtree.bytes(pageOffset(db, Page), db.PAGESIZE);
  return std::all_of(bytes + entriesEnd, bytes + db.PAGESIZE, [](unsigned char c) { return c == PAGEFILL; });
}

void FlushPage(Database& db, PageHdr&& page) {
  fillIn(page);
  if (page.NumBytes > db.PAGESIZE)
    die(-2, "FlushPage: page %d too big: %d bytes\nexecution aborted\n", page.PgNum, page.NumBytes);
  // Encoded aside and stored in one copy, so that the page in the file is whole at every moment
  // but the shortest.
  db.pageBuffer.resize(db.PAGESIZE);
  encodePage(page, db.pageBuffer.data(), db.PAGESIZE);
  db.fpbtree.writeAt(pageOffset(db, page.PgNum), db.pageBuffer.data(), db.PAGESIZE);
}

void CreateRoot(Database& db) {
  PageHdr root;
  root.PgTypeID = LEAF;
  root.PgNum = 1;
  root.PgNumOfNxtLfPg = NONEXTLEAF;
  FlushPage(db, std::move(root));
}

void illegalPageType(const char* where, char PgTypeID, PAGENO PgNum) {
  die(-2, "%s: Illegal PageType:%cin page# %d - aborting\n", where, PgTypeID, PgNum);
}

void PrintTree(Database& db) {
  std::fprintf(db.out, "Here is the B-Tree By Page (starting with the root):\n\n");
  PAGENO numPages = FindNumPagesInTree(db);
  for (PAGENO i = 1; i <= numPages; ++i) printPage(db, i, db.fpbtree);
}

}  // namespace ftindex
