// Shared declarations of ftindex: the scalar types of the three database files, their sentinels,
// and the database object that every operation takes by reference.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "io/file.h"

namespace ftindex {

using PAGENO = int32_t;       // page number in B-TREE_FILE, counting from 1
using POSTINGSPTR = int32_t;  // byte offset of a posting block in POSTINGSFILE
using TEXTPTR = int32_t;      // byte offset of a document's TAG in TEXTFILE: the document's identity
using KEYLEN = int32_t;
using NUMKEYS = int32_t;
using NUMBYTES = int32_t;
using NUMPTRS = int32_t;

inline constexpr PAGENO NONEXTLEAF = -3;       // end of the leaf chain
inline constexpr POSTINGSPTR KEYNOTFOUND = -2;  // a lookup that found nothing
inline constexpr int32_t EmptyList = -1;        // empty free list, end of a free chain
inline constexpr unsigned char TAG = 22;        // opens every document in TEXTFILE
inline constexpr int MAXWORDSIZE = 100;         // longest key, word or command token
inline constexpr int NUMCLASSES = 100;          // posting block size classes
inline constexpr int64_t MAXFILEOFFSET = INT32_MAX;  // offsets are 32-bit: no file grows past this

inline constexpr const char* POSTINGSFILE = "POSTINGSFILE";
inline constexpr const char* BTREEFILE = "B-TREE_FILE";
inline constexpr const char* TEXTFILE = "TEXTFILE";
inline constexpr const char* PARMSFILE = "parms";

// The savings an operation may make on what it reads and writes. Each leaves every byte printed
// and stored as it was; all are on unless a test turns one off to show exactly that.
struct Tuning {
  bool keepPages = true;           // a command keeps the tree pages it read or wrote (btree/pagecache.h)
  bool keepPostingsHeader = true;  // a command keeps the free-list heads of POSTINGSFILE it read or wrote
  bool rememberSizes = true;       // a command follows the sizes of the files through its own writes
  bool combineWrites = true;       // posting writes that land side by side go out as one
  bool scanFromMemory = true;      // a document that fits in memory is read once, stored and scanned
};

class PageCache;  // btree/pagecache.h
struct PageCacheDeleter {
  void operator()(PageCache* cache) const;
};
void clearPages(PageCache& cache);  // drops every page it holds, keeping its memory

// What the command under way has read or written and may use again (see CommandScope); empty
// between commands.
struct CommandCache {
  int scopes = 0;  // CommandScopes open: while positive a command is under way
  std::unique_ptr<PageCache, PageCacheDeleter> pages;  // between commands: memory, no pages
  std::array<int32_t, NUMCLASSES> postingsHeader{};  // free-list heads of POSTINGSFILE...
  std::bitset<NUMCLASSES> postingsHeaderKnown;       // ...where known
};

// Everything one open database consists of. The console has one; tests open as many as they like,
// each in its own directory. Settings are fixed once the parameters are loaded.
struct Database {
  int PAGESIZE = 0;
  double GF = 0.0;
  std::array<int32_t, NUMCLASSES> LISTSIZE{};  // capacity of a posting block of each size class
  io::File fpbtree;
  io::File fppost;
  io::File fptext;
  std::FILE* out = stdout;  // every message and result goes here
  std::vector<unsigned char> pageBuffer;  // scratch for one page being read or written
  uint64_t pagesFetched = 0;  // pages FetchPage has read: what a walk or a query cost
  Tuning tuning;
  CommandCache cache;
};

}  // namespace ftindex
