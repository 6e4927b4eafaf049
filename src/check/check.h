// Checking a database without changing it: every invariant that the console relies on, over the
// three files as they are on disk. Damage of any kind is reported, never fatal; only a failing
// read of a file raises a Fatal.
#pragma once

#include <cstdint>
#include <string>

#include "db/database.h"
#include "check/problems.h"

namespace ftindex {

struct CheckSummary {
  uint64_t problems = 0;
  int64_t pages = 0;
  int64_t keys = 0;
  int64_t postings = 0;
  int64_t documents = 0;
};

// Checks the tree (walkTree), the postings (walkPostings) and that TEXTFILE, when not empty,
// starts with a TAG: bytes before its first TAG belong to no document, and are named as one
// problem ("the text before offset N belongs to no document"), the stretch that rebuild skips.
// `deep` also compares every posting list with what indexing TEXTFILE again would give
// (ContentCheck), the documents after such a stretch included. Each problem goes to `problems` as it is found. Reads each file a
// bounded number of times: linear in their sizes.
CheckSummary checkDatabase(Database& db, bool deep, Problems& problems);

// The one line that ends a check: "N problems found" or "no problems", with what was checked.
std::string summaryLine(const CheckSummary& summary);

}  // namespace ftindex
