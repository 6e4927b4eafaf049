/*
 * Checks the exact text of the statistics, document and word-set printers against small databases
 * built by each test. The printers write to the stream of a TestDb, and output() hands back what
 * was printed since its last call, so one test can compare several printouts in turn. The
 * damaged-list cases also compare POSTINGSFILE before and after, to show that a failed print
 * changes nothing.
 */
#include "console/printers.h"

#include <gtest/gtest.h>

#include <string>

#include "postings/blockstore.h"
#include "postings/postinglist.h"
#include "support/filewords.h"
#include "support/testdb.h"
#include "text/wordset.h"

namespace ftindex {
namespace {

using testing::putWord32;
using testing::TestDb;

constexpr const char* kNoFreeBlocks =
    "size:1  count:0\nsize:2  count:0\nsize:3  count:0\nsize:4  count:0\nsize:6  count:0\n"
    "size:8  count:0\nsize:12  count:0\nsize:18  count:0\nsize:26  count:0\nsize:39  count:0\n"
    "size:58  count:0\nsize:87  count:0\nsize:130  count:0\nsize:195  count:0\nsize:292  count:0\n"
    "size:438  count:0\nsize:657  count:0\nsize:986  count:0\nsize:1478  count:0\n"
    "size:2217  count:0\n"
    "ExtFragm: 0 empty slots, 4(?) bytes each\n"
    "growth factor:1.5\n";

TEST(PostStats, CountsTheFreeBlocksOfTheFirstTwentyClasses) {
  TestDb t;
  Database& db = t.db();
  postStats(t.out(), db);
  EXPECT_EQ(t.output(), kNoFreeBlocks);

  // All three blocks are taken before any is freed; otherwise the second request for size 1 could
  // reuse the first block and the count would stay at 1. The numbers passed are entries, not class
  // indexes.
  const POSTINGSPTR blocks[] = {*getrec(db.postings(), 1), *getrec(db.postings(), 1), *getrec(db.postings(), 3)};
  freerec(db.postings(), blocks[0], 1);
  freerec(db.postings(), blocks[1], 1);
  freerec(db.postings(), blocks[2], 3);
  postStats(t.out(), db);
  std::string expected = kNoFreeBlocks;
  // The two blanks after the 1 keep the search from matching "size:12" or "size:18".
  expected.replace(expected.find("size:1  count:0"), 15, "size:1  count:2");
  expected.replace(expected.find("size:3  count:0"), 15, "size:3  count:1");
  expected.replace(expected.find("ExtFragm: 0"), 11, "ExtFragm: 5");  // 2 * 1 + 1 * 3
  EXPECT_EQ(t.output(), expected);
}

TEST(PostStats, PrintsTheGrowthFactorShortest) {
  TestDb t(256, 2);
  postStats(t.out(), t.db());
  const std::string out = t.output();
  EXPECT_EQ(out.substr(out.rfind("growth")), "growth factor:2\n");
}

TEST(Getpostings, PrintsEachDocumentUnderItsNumber) {
  TestDb t;
  Database& db = t.db();
  // The literals are split after \x16 because the f of "first" would otherwise be read as another
  // hex digit. The mark and "first document\n" take 1 + 15 bytes, so the second document starts at
  // 16, the offset added to the list below.
  const std::string text = "\x16" "first document\n" "\x16" "second";
  db.text().file().writeAt(0, text.data(), text.size());
  POSTINGSPTR list = *CreatePosting(db.postings(), 0);
  ASSERT_TRUE(UpdatePostingsFile(db.postings(), &list, 16).ok());
  getpostings(t.out(), db, list);
  // The marks are not printed, and the last newline comes from getpostings, since the second
  // document has none.
  EXPECT_EQ(t.output(),
            "-------document #1-----\nfirst document\n"
            "-------document #2-----\nsecond"
            "\n");
}

// A damaged count is found before the first document is printed, and nothing is written.
TEST(Getpostings, PrintsNothingOfADamagedList) {
  const struct {
    const char* what;
    int32_t count;  // of the list at 400
    Status raised;
  } cases[] = {
      {"negative count", -3,
       Status::corrupted(Status::Condition::NegativeCount, {.where = 400, .number = -3})},
      {"count larger than the file", 1000000,
       Status::corrupted(Status::Condition::CountPastEnd, {.where = 400, .number = 1000000})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDb t;
    Database& db = t.db();
    CreatePosting(db.postings(), 0);  // 400
    putWord32(db.postings().file(), 400, c.count);
    // Taken after the count is overwritten, so the comparison below sees only what getpostings
    // itself might write.
    const std::string before = t.file(POSTINGSFILE);
    EXPECT_EQ(testing::expectRaised([&] { getpostings(t.out(), db, 400); }), c.raised);
    EXPECT_EQ(t.file(POSTINGSFILE), before);
    EXPECT_EQ(t.output(), "");
  }
}

TEST(Hprint, ListsTheNonEmptyBucketsInHandOutOrder) {
  TestDb t;
  WordSet set;
  for (const char* word : {"ab", "dog", "ba", "cat"}) set.inhash(word);
  hprint(t.out(), set);
  // The slots agree with the sum of the letter codes modulo 100: "cat" is 99 + 97 + 116 = 312,
  // slot 12. "ab" and "ba" both sum to 195 and share slot 95, where the word added later comes
  // first.
  EXPECT_EQ(t.output(), "slot 12: cat \nslot 14: dog \nslot 95: ba ab \n");
  hprint(t.out(), WordSet());
  EXPECT_EQ(t.output(), "");
}

}  // namespace
}  // namespace ftindex
