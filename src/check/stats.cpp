/*
 * Runs the page-size, tree, postings and name checks over one database and sums their findings.
 * The tree walk's leaf entries feed the postings walk, and one problem counter runs through every
 * check.
 */
#include "check/stats.h"

#include "check/check.h"
#include "check/treewalk.h"
#include "db/namestore.h"
#include "text/textstore.h"

namespace ftindex {

DatabaseStats collectStats(Database& db) {
  Problems problems;
  checkPageSize(db, problems);
  const std::vector<int64_t> documents = documentStarts(db.text());
  const TreeFacts tree = walkTree(db, problems);
  const PostingsFacts postings = walkPostings(db, tree.entries, documents, problems);

  DatabaseStats s;
  s.pageSize = db.PAGESIZE();
  s.growthFactor = db.GF();
  s.capacity = db.LISTSIZE();
  s.treeBytes = db.tree().file().size();
  s.postingsBytes = db.postings().file().size();
  s.textBytes = db.text().file().size();
  s.pages = tree.pages;
  s.leafPages = tree.leafPages;
  s.nonLeafPages = tree.nonLeafPages;
  s.height = tree.height;
  s.keys = static_cast<int64_t>(tree.entries.size());
  // With no page reached, averageFill stays 0 rather than dividing by zero; 6144 bytes used over
  // two 4096-byte pages give 0.75.
  if (int64_t reached = tree.leafPages + tree.nonLeafPages)
    s.averageFill = static_cast<double>(tree.bytesUsed) / (static_cast<double>(reached) * db.PAGESIZE());
  const DocumentNames names(db.names());
  for (int64_t start : documents) {
    const TEXTPTR document = static_cast<TEXTPTR>(start);
    // Removed documents skip the name count, so namedDocuments never exceeds documents.
    if (names.removed(document)) {
      ++s.removedDocuments;
      continue;
    }
    ++s.documents;
    s.namedDocuments += names.nameOf(document).has_value();
  }
  s.postings = postings.postings;
  s.blocks = postings.classes;
  // A free block counts at full capacity: three of capacity 8 add 24 slots.
  for (int cls = 0; cls < NUMCLASSES; ++cls) s.freeSlots += s.blocks[cls].free * s.capacity[cls];
  s.unusedSlots = postings.unusedSlots;
  checkNames(db, documents, problems);
  // Read after checkNames, which can still add problems.
  s.problems = problems.count();
  return s;
}

}  // namespace ftindex
