// Figures about a database, gathered by the same walks as check, so that they can be taken on a
// damaged database too (damage is counted, not printed).
#pragma once

#include <array>
#include <cstdint>

#include "db/database.h"
#include "check/postingswalk.h"

namespace ftindex {

struct DatabaseStats {
  int pageSize = 0;
  double growthFactor = 0;
  std::array<int32_t, NUMCLASSES> capacity{};  // LISTSIZE
  int64_t treeBytes = 0;      // sizes of B-TREE_FILE, POSTINGSFILE and TEXTFILE
  int64_t postingsBytes = 0;
  int64_t textBytes = 0;
  int64_t pages = 0;          // whole pages in B-TREE_FILE
  int64_t leafPages = 0;      // pages reached from the root, by kind
  int64_t nonLeafPages = 0;
  int height = 0;
  int64_t keys = 0;
  double averageFill = 0;     // NumBytes over PAGESIZE, averaged over the pages reached
  int64_t documents = 0;         // of TEXTFILE, but for those removed
  int64_t removedDocuments = 0;  // of TEXTFILE, marked removed in DOCNAMES
  int64_t namedDocuments = 0;    // documents (not removed) that DOCNAMES names
  int64_t postings = 0;       // document offsets in all lists
  std::array<ClassBlocks, NUMCLASSES> blocks{};
  int64_t freeSlots = 0;      // slots of the free blocks: postStats' empty slots
  int64_t unusedSlots = 0;    // slots of blocks in use past their lists' ends
  uint64_t problems = 0;      // what check would report
};

DatabaseStats collectStats(Database& db);

}  // namespace ftindex
