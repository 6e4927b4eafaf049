// The page file: moving one page between B-TREE_FILE and memory.
//
// Every flush writes the whole page with one system call, so the file is current after every page
// write. A page in memory is a private copy; it is consumed by exactly one FlushPage, or released
// unwritten by going out of scope. Nothing is kept between commands: outside a command every
// fetch reads the file, and within one the pages the command has already read or written come
// from its page cache (btree/pagecache.h), which holds only copies of what the file holds.
// The file only grows, one page at a time, when page getNewPageNum() is flushed.
#pragma once

#include "btree/page.h"
#include "common/def.h"

namespace ftindex {

// Offset of page `page` in the file, in 64 bits so that no page number or size overflows it.
inline int64_t pageOffset(const Database& db, PAGENO page) {
  return (static_cast<int64_t>(page) - 1) * db.PAGESIZE;
}

// Reads page `Page`. A page number out of range prints the range message and then, like a page
// whose stored number disagrees with its position or whose entries do not decode, ends the run
// with "FetchPage: corrupted Page %d" (status -1). Every page read from the file counts in
// db.pagesFetched.
PageHdr FetchPage(Database& db, PAGENO Page);

// FetchPage from the file itself, into `into`, whose fields it all sets and whose memory for
// entries it uses again.
void FetchPageInto(Database& db, PAGENO Page, PageHdr& into);

// Writes `page` at its own PgNum (after fillIn), and keeps it in the command's page cache. A page
// larger than PAGESIZE ends the run with status -2 and writes nothing.
void FlushPage(Database& db, PageHdr&& page);

// Writes page 1 as an empty leaf: the root of a new tree.
void CreateRoot(Database& db);

// Number of whole pages in the file.
PAGENO FindNumPagesInTree(const Database& db);

// The number of the page that the next write at the end of the file creates. It reserves
// nothing: that page must be written before this is asked again.
PAGENO getNewPageNum(const Database& db);

// The message and status for a page whose type byte is neither 'L' nor 'N', met by `where`.
[[noreturn]] void illegalPageType(const char* where, const PageHdr& page);

// Dumps page `i` of `fpb` as it is stored, without checking it (command p). On a damaged page it
// prints what lies within the page and stops there.
void printPage(Database& db, PAGENO i, const io::File& fpb);

// Dumps every page, root first.
void PrintTree(Database& db);

}  // namespace ftindex
