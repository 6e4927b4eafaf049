// Checking a database without changing it: every invariant that the console relies on, over the
// three files as they are on disk. Damage of any kind is reported, never fatal; only a failing
// read of a file raises a Fatal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/database.h"
#include "check/problems.h"

namespace ftindex {

struct CheckSummary {
  uint64_t problems = 0;
  int64_t pages = 0;
  int64_t keys = 0;
  int64_t postings = 0;
  int64_t documents = 0;         // of TEXTFILE, but for those removed
  int64_t removedDocuments = 0;  // of TEXTFILE, marked removed in DOCNAMES
};

// Checks, first, that the pages of B-TREE_FILE are of the size parms gives (btree/pagesize.h);
// then the tree (walkTree), the postings (walkPostings) and that TEXTFILE, when not empty, starts
// with a TAG: bytes before its first TAG belong to no document, and are named as one problem ("the
// text before offset N belongs to no document"), the stretch that rebuild skips; last that every
// record of DOCNAMES belongs to a document start, new documents ascending, none damaged
// (checkNames). `deep` also compares every posting list with what indexing TEXTFILE again would
// give (ContentCheck), the documents after such a stretch included. Each problem goes to `problems` as it is found, and a torn tail of
// DOCNAMES is a note. Reads each file a bounded number of times: linear in their sizes.
CheckSummary checkDatabase(Database& db, bool deep, Problems& problems);

// Reports pages of B-TREE_FILE of another size than parms gives, naming the size they seem to
// have. They are read from the wrong places, and nearly every other problem follows from that.
void checkPageSize(const Database& db, Problems& problems);

// Reports each record of DOCNAMES (a name or a removal) for an offset where no document of
// `documents` (documentStarts) starts, each document recorded for the first time before one
// recorded earlier (insertions record them in document order; a record for a document again
// replaces its name and facts, which is no problem), and a damaged record, after which nothing
// can be read (db/docrecords.h). Records for offsets before the first document are left to the
// report of that stretch. A torn tail is what an insertion stopped while naming its document
// leaves, and the next insertion cuts it off: a note, not damage.
void checkNames(const Database& db, const std::vector<int64_t>& documents, Problems& problems);

// The one line that ends a check: "N problems found" or "no problems", with what was checked.
std::string summaryLine(const CheckSummary& summary);

}  // namespace ftindex
