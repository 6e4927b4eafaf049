/*
 * Moves pages between the tree file and records in memory, using the database's one page buffer
 * for both directions. A fetch takes the command's cached copy if there is one, and otherwise
 * reads and decodes the page and checks its number. A flush computes the counts, encodes, writes,
 * and then hands the record to the cache.
 */
#include "btree/pagefile.h"

#include <algorithm>

#include "btree/pagecache.h"
#include "common/fatal.h"

namespace ftindex {
namespace {

unsigned char* pageBuffer(Database& db) {
  db.pageBuffer.resize(db.PAGESIZE);
  return db.pageBuffer.data();
}

}  // namespace

// A partial page at the end is not counted: 150 bytes of 64-byte pages are 2 pages.
PAGENO FindNumPagesInTree(const Database& db) {
  int64_t pages = io::ffsize(db.fpbtree) / db.PAGESIZE;
  return static_cast<PAGENO>(std::min<int64_t>(pages, INT32_MAX));
}

PAGENO getNewPageNum(const Database& db) {
  int64_t pages = io::ffsize(db.fpbtree) / db.PAGESIZE;
  return static_cast<PAGENO>(std::min<int64_t>(pages + 1, INT32_MAX));
}

PageHdr FetchPage(Database& db, PAGENO Page) {
  // A cached page is copied out and does not add to pagesFetched; a page read from the file is not
  // put in the cache here.
  if (PageCache* cache = commandPages(db))
    if (const CachedPage* kept = cache->find(Page)) return kept->page;
  PageHdr page;
  FetchPageInto(db, Page, page);
  return page;
}

void FetchPageInto(Database& db, PAGENO Page, PageHdr& page) {
  PAGENO numPages = FindNumPagesInTree(db);
  if (Page <= 0 || Page > numPages) {
    std::fprintf(db.out, "FetchPage: Pagenum %d out of range (%d,%d)\n", Page, 1, numPages);
    die(-1, "FetchPage: corrupted Page %d\n", Page);
  }
  ++db.pagesFetched;
  unsigned char* buf = pageBuffer(db);
  // Decoding gets the length really read, since the buffer may still hold bytes of an earlier page
  // past it.
  size_t got = db.fpbtree.readAt(pageOffset(db, Page), buf, db.PAGESIZE);
  if (!decodePage(buf, got, page) || page.PgNum != Page) die(-1, "FetchPage: corrupted Page %d\n", Page);
}

void FlushPage(Database& db, PageHdr&& page) {
  fillIn(page);
  // Checked before encoding, because the buffer has room for just PAGESIZE bytes.
  if (page.NumBytes > db.PAGESIZE)
    die(-2, "FlushPage: page %d too big: %d bytes\nexecution aborted\n", page.PgNum, page.NumBytes);
  unsigned char* buf = pageBuffer(db);
  encodePage(page, buf, db.PAGESIZE);
  PageCache* cache = commandPages(db);
  if (cache) cache->forget(page.PgNum);  // until the write has succeeded, only the file knows
  db.fpbtree.writeAt(pageOffset(db, page.PgNum), buf, db.PAGESIZE);
  if (cache && (page.isLeaf() || page.isNonLeaf())) cache->keep(asStored(std::move(page)));
}

void CreateRoot(Database& db) {
  PageHdr root;
  root.PgTypeID = LEAF;
  root.PgNum = 1;
  root.PgNumOfNxtLfPg = NONEXTLEAF;
  FlushPage(db, std::move(root));
}

void illegalPageType(const char* where, const PageHdr& page) {
  die(-2, "%s: Illegal PageType:%cin page# %d - aborting\n", where, page.PgTypeID, page.PgNum);
}

void PrintTree(Database& db) {
  std::fprintf(db.out, "Here is the B-Tree By Page (starting with the root):\n\n");
  PAGENO numPages = FindNumPagesInTree(db);
  for (PAGENO i = 1; i <= numPages; ++i) printPage(db, i, db.fpbtree);
}

}  // namespace ftindex
