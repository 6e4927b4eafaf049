/*
 * Inserts small documents into fresh databases and compares the collected statistics with totals
 * worked out by hand, first intact, then with the postings file cut short.
 */
#include "check/stats.h"

#include <gtest/gtest.h>

#include "db/commands.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::TestDb;

TEST(Stats, CountsPagesKeysDocumentsAndBlocksByClass) {
  TestDb t(256, 1.5);
  insertDocument(t.db(), t.document("a", "Dog dog DOG cat"));
  insertDocument(t.db(), t.document("b", "cat bird"));  // bird takes the block cat's list left
  insertDocument(t.db(), t.document("c", "cat"));       // cat's list moves on and frees a class-1 block
  DatabaseStats s = collectStats(t.db());

  EXPECT_EQ(s.pages, 1);
  EXPECT_EQ(s.leafPages, 1);
  EXPECT_EQ(s.height, 1);
  EXPECT_EQ(s.keys, 3);
  // Page header, then each key's length plus 8: bird 12, cat and dog 11.
  EXPECT_DOUBLE_EQ(s.averageFill, (17 + 12 + 11 + 11) / 256.0);
  EXPECT_EQ(s.documents, 3);
  EXPECT_EQ(s.namedDocuments, 3);
  // Dog counts once for document a, despite its three spellings.
  EXPECT_EQ(s.postings, 5);
  EXPECT_EQ(s.blocks[0].inUse, 2);  // bird, dog
  EXPECT_EQ(s.blocks[0].free, 0);
  EXPECT_EQ(s.blocks[1].free, 1);
  EXPECT_EQ(s.blocks[2].inUse, 1);  // cat, three documents
  EXPECT_EQ(s.freeSlots, 2);
  EXPECT_EQ(s.unusedSlots, 0);
  EXPECT_EQ(s.problems, 0u);
  EXPECT_EQ(s.textBytes, 16 + 9 + 4);
  // 100 four-byte free-list heads, then the blocks, the freed one included.
  EXPECT_EQ(s.postingsBytes, 400 + 8 + 8 + 12 + 16);
}

TEST(Stats, AreTakenOnADamagedDatabaseAndCountItsProblems) {
  TestDb t;
  insertDocument(t.db(), t.document("a", "cat"));
  // Cuts into cat's block, which starts at byte 400; the tree file keeps its key.
  t.db().postings().file().truncate(404);
  DatabaseStats s = collectStats(t.db());
  EXPECT_EQ(s.keys, 1);
  EXPECT_EQ(s.postings, 0);
  EXPECT_EQ(s.problems, 1u);
}

}  // namespace
}  // namespace ftindex
