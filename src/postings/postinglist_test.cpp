#include "postings/postinglist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "postings/blockstore.h"
#include "postings/sizeclass.h"
#include "console/printers.h"
#include "support/filewords.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::expectFatal;
using testing::putWord32;
using testing::TestDb;
using testing::word32;

TEST(CreatePosting, AOneEntryListInAClassZeroBlock) {
  TestDb t;
  EXPECT_EQ(CreatePosting(t.db().postings, 77), 400);
  EXPECT_EQ(t.db().postings.file().size(), 408);
  EXPECT_EQ(word32(t.db().postings.file(), 400), 1);
  EXPECT_EQ(word32(t.db().postings.file(), 404), 77);
}

TEST(UpdatePostingsFile, MovesAFullListToTheNextClassAndWritesInPlaceOtherwise) {
  TestDb t;  // gf 1.5: capacities 1, 2, 3, 4, 6, 8, 12, ...
  Database& db = t.db();
  POSTINGSPTR list = *CreatePosting(db.postings, 0);
  std::vector<TEXTPTR> documents{0};
  // The n-th document of a list moves it when the first n - 1 fill their block exactly.
  const std::vector<int> movesAt = {2, 3, 4, 5, 7, 9, 13};
  for (int n = 2; n <= 14; ++n) {
    SCOPED_TRACE(n);
    const bool moves = std::find(movesAt.begin(), movesAt.end(), n) != movesAt.end();
    const POSTINGSPTR before = list;
    const int64_t sizeBefore = db.postings.file().size();
    documents.push_back(10 * n);
    ASSERT_TRUE(UpdatePostingsFile(db.postings, &list, 10 * n).ok());
    EXPECT_EQ(list != before, moves);
    // A move appends one block of the list's new class, since no block of that class is free.
    const int64_t grown = moves ? blockBytes(db.LISTSIZE, sizeClass(db.LISTSIZE, n)) : 0;
    EXPECT_EQ(db.postings.file().size(), sizeBefore + grown);
    EXPECT_EQ(readPostings(db.postings, list), documents);
  }
  EXPECT_EQ(t.output(), "");
}

TEST(UpdatePostingsFile, TheOldBlockGoesOntoTheFreeListOfItsClass) {
  TestDb t;
  Database& db = t.db();
  POSTINGSPTR a = *CreatePosting(db.postings, 0);  // 400
  ASSERT_TRUE(UpdatePostingsFile(db.postings, &a, 10).ok());   // 400 freed, a at 408 (class 1)
  POSTINGSPTR b = *CreatePosting(db.postings, 20);  // takes 400 back
  ASSERT_TRUE(UpdatePostingsFile(db.postings, &b, 30).ok());   // 400 freed again, b at 420 (class 1)
  ASSERT_EQ(a, 408);
  ASSERT_EQ(b, 420);

  ASSERT_TRUE(UpdatePostingsFile(db.postings, &a, 40).ok());  // a's third document
  EXPECT_EQ(word32(db.postings.file(), 4), 408);        // header word 1: the old class-1 block
  EXPECT_EQ(word32(db.postings.file(), 408), EmptyList);  // the chain's previous head
  ASSERT_TRUE(UpdatePostingsFile(db.postings, &b, 50).ok());
  EXPECT_EQ(word32(db.postings.file(), 4), 420);
  EXPECT_EQ(word32(db.postings.file(), 420), 408);
  EXPECT_EQ(getcount(db.postings, 0), 1);
  EXPECT_EQ(getcount(db.postings, 1), 2);
  EXPECT_EQ(readPostings(db.postings, a), (std::vector<TEXTPTR>{0, 10, 40}));
  EXPECT_EQ(readPostings(db.postings, b), (std::vector<TEXTPTR>{20, 30, 50}));
}

TEST(Getpostings, PrintsEachDocumentUnderItsNumber) {
  TestDb t;
  Database& db = t.db();
  const std::string text = "\x16" "first document\n" "\x16" "second";
  db.text.file().writeAt(0, text.data(), text.size());
  POSTINGSPTR list = *CreatePosting(db.postings, 0);
  ASSERT_TRUE(UpdatePostingsFile(db.postings, &list, 16).ok());
  getpostings(t.out(), db, list);
  EXPECT_EQ(t.output(),
            "-------document #1-----\nfirst document\n"
            "-------document #2-----\nsecond"
            "\n");
}

TEST(PostingLists, RefuseABlockPastTheFileLimitAndChangeNothing) {
  TestDb t;
  Database& db = t.db();
  POSTINGSPTR list = *CreatePosting(db.postings, 0);
  db.postings.file().truncate(2147483640);  // sparse: room for no more block
  const std::vector<TEXTPTR> documents = readPostings(db.postings, list);

  EXPECT_EQ(UpdatePostingsFile(db.postings, &list, 10).message(),
            "POSTINGSFILE is full: a block of 2 offsets would take it past 2147483647 bytes\n");
  EXPECT_EQ(list, 400);
  const Result<POSTINGSPTR> created = CreatePosting(db.postings, 10);
  EXPECT_EQ(created, std::nullopt);
  EXPECT_EQ(created.status().message(),
            "POSTINGSFILE is full: a block of 1 offsets would take it past 2147483647 bytes\n");

  EXPECT_EQ(db.postings.file().size(), 2147483640);
  EXPECT_EQ(readPostings(db.postings, list), documents);
  for (int i = 0; i < NUMCLASSES; ++i) EXPECT_EQ(word32(db.postings.file(), 4 * i), EmptyList) << "class " << i;
}

TEST(PostingLists, DamagedFileEndsTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    int64_t offset;  // the word damaged
    int32_t value;
    std::function<void(TestDb&)> operation;
    std::string message;
  };
  const auto append = [](TestDb& t) {
    POSTINGSPTR list = 400;
    UpdatePostingsFile(t.db().postings, &list, 99);
  };
  const auto print = [](TestDb& t) { getpostings(t.out(), t.db(), 400); };
  const Case cases[] = {
      {"negative count, append", 400, -3, append,
       "POSTINGSFILE: damaged - negative count -3 in the block at offset 400\n"},
      {"negative count, print", 400, -3, print,
       "POSTINGSFILE: damaged - negative count -3 in the block at offset 400\n"},
      {"count larger than the file, append", 400, 1000000, append,
       "POSTINGSFILE: damaged - count 1000000 in the block at offset 400 runs past the end of the file\n"},
      {"count larger than the file, print", 400, 1000000, print,
       "POSTINGSFILE: damaged - count 1000000 in the block at offset 400 runs past the end of the file\n"},
      // The list is full, so it moves to class 1, whose free list leads out of the file.
      {"free list of the next class past the end", 4, 1 << 30, append,
       "POSTINGSFILE: damaged - no block of size class 1 at offset 1073741824\n"},
      {"free list of the next class loops", 4, 408, append,
       "POSTINGSFILE: damaged - free chain of size class 1 loops\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDb t;
    Database& db = t.db();
    CreatePosting(db.postings, 0);  // 400: one entry, full
    putWord32(db.postings.file(), 408 + 8, 0);  // a class-1 block at 408 whose link is itself
    putWord32(db.postings.file(), 408, 408);
    putWord32(db.postings.file(), c.offset, c.value);
    const std::string before = t.file(POSTINGSFILE);
    Fatal fatal = expectFatal([&] { c.operation(t); });
    EXPECT_EQ(fatal.status, -1);
    EXPECT_EQ(fatal.message, c.message);
    EXPECT_EQ(t.file(POSTINGSFILE), before);
    EXPECT_EQ(t.output(), "");
  }
}

// A damaged header that names a list's own block as the head of the next class: the move frees
// the block (its first word becomes a free-chain link) and then pops it from the next class,
// whose new head is that link as it reads after the free.
TEST(UpdatePostingsFile, AMoveIntoTheBlockItFreesReadsTheLinkTheFreeWrote) {
  TestDb t;  // gf 1.5: class 0 holds 1 offset (8 bytes), class 1 holds 2 (12 bytes)
  Database& db = t.db();
  POSTINGSPTR list = *CreatePosting(db.postings, 100);  // 400, full
  for (int k = 0; k < 3; ++k) CreatePosting(db.postings, 0);
  putWord32(db.postings.file(), 4, 400);  // the head of class 1: the block in use
  ASSERT_TRUE(UpdatePostingsFile(db.postings, &list, 200).ok());
  EXPECT_EQ(list, 400);
  EXPECT_EQ(word32(db.postings.file(), 0), 400) << "freed into class 0";
  EXPECT_EQ(word32(db.postings.file(), 4), EmptyList) << "the link the free wrote, not the count it replaced";
  EXPECT_EQ(readPostings(db.postings, list), (std::vector<TEXTPTR>{100, 200}));
}

}  // namespace
}  // namespace ftindex
