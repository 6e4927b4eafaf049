// The page file: B-TREE_FILE as pages where they lie in its mapping, and moving one page between
// the file and a record in memory.
//
// A page record is a private copy; it is consumed by exactly one FlushPage, or released unwritten
// by going out of scope. Every flush stores the whole page into the mapping at once, so the file
// is current after every page write. The file only grows, one page at a time, when page
// getNewPageNum() is flushed.
#pragma once

#include "btree/page.h"
#include "util/def.h"

namespace ftindex {

// Offset of page `page` in the file, in 64 bits so that no page number or size overflows it.
inline int64_t pageOffset(const Database& db, PAGENO page) {
  return (static_cast<int64_t>(page) - 1) * db.PAGESIZE;
}

// The PAGESIZE stored bytes of page `Page`, where they lie in the mapping, unchecked. A page
// number out of range prints "FetchPage: Pagenum %d out of range (%d,%d)" and ends the run with
// "FetchPage: corrupted Page %d" (status -1). Every page read counts in db.pagesFetched.
const unsigned char* pageBytes(Database& db, PAGENO Page);

// Reads page `Page` into a record. A page number out of range ends the run as pageBytes does;
// so does a page whose stored number disagrees with its position or whose entries do not decode.
PageHdr FetchPage(Database& db, PAGENO Page);

// Reads page `Page` in place, as FetchPage reads it into a record: its stored number is checked.
PageReader readPage(Database& db, PAGENO Page);

// Ends the run with "FetchPage: corrupted Page %d" (status -1).
[[noreturn]] void corruptedPage(PAGENO Page);

// True when page `Page`, whose entries end at byte `entriesEnd` (as a PageReader read them), is
// stored exactly as FlushPage stores the record that FetchPage reads from it: its NumBytes is
// where its entries end and every byte after them is the fill '0'. A change of a field of such a
// page may then be stored in place, byte for byte what fetching, changing and flushing it gives.
bool storedAsFlushed(Database& db, PAGENO Page, size_t entriesEnd);

// Writes `page` at its own PgNum (after fillIn). A page larger than PAGESIZE ends the run with
// status -2 and writes nothing.
void FlushPage(Database& db, PageHdr&& page);

// Writes page 1 as an empty leaf: the root of a new tree.
void CreateRoot(Database& db);

// Number of whole pages in the file.
PAGENO FindNumPagesInTree(const Database& db);

// The number of the page that the next write at the end of the file creates. It reserves
// nothing: that page must be written before this is asked again.
PAGENO getNewPageNum(const Database& db);

// The message and status for a page whose type byte is neither 'L' nor 'N', met by `where`.
[[noreturn]] void illegalPageType(const char* where, char PgTypeID, PAGENO PgNum);
[[noreturn]] inline void illegalPageType(const char* where, const PageHdr& page) {
  illegalPageType(where, page.PgTypeID, page.PgNum);
}

// Dumps page `i` of `fpb` as it is stored, without checking it (command p). On a damaged page it
// prints what lies within the page and stops there.
void printPage(Database& db, PAGENO i, const io::MappedFile& fpb);

// Dumps every page, root first.
void PrintTree(Database& db);

}  // namespace ftindex
