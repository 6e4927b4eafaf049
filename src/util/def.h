// Shared declarations of ftindex: the scalar types of the three database files, their sentinels,
// and the database object that every operation takes by reference.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "util/dirlock.h"
#include "util/mappedfile.h"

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

// Everything one open database consists of. The console has one; tests open as many as they like,
// each in its own directory. Settings are fixed once the parameters are loaded.
//
// A program owns its database for its run: it holds the directory's lock (shared for one that only
// reads) from before the files are opened until they are closed, and so reads B-TREE_FILE and
// POSTINGSFILE where they lie in their mappings and changes them by stores into them.
struct Database {
  int PAGESIZE = 0;
  double GF = 0.0;
  std::array<int32_t, NUMCLASSES> LISTSIZE{};  // capacity of a posting block of each size class
  io::DirectoryLock lock;  // declared first, so that it is released after the files are closed
  io::MappedFile fpbtree;  // changed by stores into the mapping
  io::MappedFile fppost;   // changed by stores into the mapping
  io::MappedFile fptext;   // read through the mapping, appended to by writes
  std::FILE* out = stdout;  // every message and result goes here
  std::vector<unsigned char> pageBuffer;  // one page being encoded
  uint64_t pagesFetched = 0;  // pages FetchPage has read: what a walk or a query cost
};

// For as long as it lives, one command that changes the index: B-TREE_FILE and POSTINGSFILE grow
// in steps ahead of what they hold, and on every path out of the command they are cut back to
// their exact sizes.
class GrowInSteps {
 public:
  explicit GrowInSteps(Database& db) : db_(db) {
    db_.fpbtree.allocateAhead(true);
    db_.fppost.allocateAhead(true);
  }
  ~GrowInSteps() {
    db_.fpbtree.allocateAhead(false);
    db_.fppost.allocateAhead(false);
  }
  GrowInSteps(const GrowInSteps&) = delete;
  GrowInSteps& operator=(const GrowInSteps&) = delete;

 private:
  Database& db_;
};

}  // namespace ftindex
