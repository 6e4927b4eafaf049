// The walk of POSTINGSFILE that check and stats share: the block of every leaf entry and every
// free chain, each offset checked before it is read or followed, so damage is reported, never
// fatal, and no chain is followed round a loop.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "db/database.h"
#include "check/problems.h"
#include "check/treewalk.h"

namespace ftindex {

struct ClassBlocks {
  int64_t inUse = 0;
  int64_t free = 0;
};

struct PostingsFacts {
  std::array<ClassBlocks, NUMCLASSES> classes{};  // blocks of each size class that were found
  int64_t postings = 0;     // document offsets in the lists that could be read
  int64_t unusedSlots = 0;  // slots of blocks in use past their lists' ends
};

// Called with the index of each leaf entry whose list could be read, and that list.
using ListVisitor = std::function<void(size_t entry, const std::vector<TEXTPTR>& list)>;

// Reads the lists of `entries` and the free chains and reports each broken invariant as one
// problem:
// - the file holds its 400-byte header, and after it whole words;
// - each entry's posting offset starts a block within the file, whose count is at least 1, in the
//   block of the smallest size class that holds it, which ends within the file;
// - each list's offsets are starts of `documents` (as documentStarts gives them), non-decreasing;
// - each free chain links blocks of its class within the file and never reaches a block twice;
// - no two blocks, in use or free, overlap.
// A block that removal emptied is on the free list of its class, and one it shrank is in the
// block of the smallest class that holds it, as for any other list.
// Time and memory are linear in the size of the file.
PostingsFacts walkPostings(const Database& db, const std::vector<LeafEntry>& entries,
                           const std::vector<int64_t>& documents, Problems& problems, const ListVisitor& visit = {});

}  // namespace ftindex
