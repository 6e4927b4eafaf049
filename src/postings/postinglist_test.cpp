#include "postings/postinglist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "postings/blockstore.h"
#include "postings/sizeclass.h"
#include "support/blockfile.h"
#include "support/filewords.h"
#include "util/fault.h"

// In the namespace of the test support, whose pages and files these tests build.
namespace ftindex::testing {
namespace {

using Condition = Status::Condition;

// POSTINGSFILE damaged at `offset`, which names `number`.
Status damaged(Condition condition, int64_t offset, int64_t number = 0) {
  return Status::corrupted(condition, {.where = offset, .number = number});
}

// A block of `offsets` offsets would take POSTINGSFILE past its limit.
Status full(int64_t offsets) {
  return Status::refused(Condition::PostingsFull, {.file = POSTINGSFILE, .number = offsets, .other = kMaxFileOffset});
}

TEST(CreatePosting, AOneEntryListInAClassZeroBlock) {
  BlockFile t;
  EXPECT_EQ(CreatePosting(t.store(), 77), 400);
  EXPECT_EQ(t.file().size(), 408);
  EXPECT_EQ(word32(t.file(), 400), 1);
  EXPECT_EQ(word32(t.file(), 404), 77);
}

TEST(UpdatePostingsFile, MovesAFullListToTheNextClassAndWritesInPlaceOtherwise) {
  BlockFile t;  // gf 1.5: capacities 1, 2, 3, 4, 6, 8, 12, ...
  BlockStore& store = t.store();
  POSTINGSPTR list = *CreatePosting(store, 0);
  std::vector<TEXTPTR> documents{0};
  // The n-th document of a list moves it when the first n - 1 fill their block exactly.
  const std::vector<int> movesAt = {2, 3, 4, 5, 7, 9, 13};
  for (int n = 2; n <= 14; ++n) {
    SCOPED_TRACE(n);
    const bool moves = std::find(movesAt.begin(), movesAt.end(), n) != movesAt.end();
    const POSTINGSPTR before = list;
    const int64_t sizeBefore = store.file().size();
    documents.push_back(10 * n);
    ASSERT_TRUE(UpdatePostingsFile(store, &list, 10 * n).ok());
    EXPECT_EQ(list != before, moves);
    // A move appends one block of the list's new class, since no block of that class is free.
    const int64_t grown = moves ? blockBytes(t.LISTSIZE(), sizeClass(t.LISTSIZE(), n)) : 0;
    EXPECT_EQ(store.file().size(), sizeBefore + grown);
    EXPECT_EQ(readPostings(store, list), documents);
  }
}

TEST(UpdatePostingsFile, TheOldBlockGoesOntoTheFreeListOfItsClass) {
  BlockFile t;
  BlockStore& store = t.store();
  POSTINGSPTR a = *CreatePosting(store, 0);  // 400
  ASSERT_TRUE(UpdatePostingsFile(store, &a, 10).ok());   // 400 freed, a at 408 (class 1)
  POSTINGSPTR b = *CreatePosting(store, 20);  // takes 400 back
  ASSERT_TRUE(UpdatePostingsFile(store, &b, 30).ok());   // 400 freed again, b at 420 (class 1)
  ASSERT_EQ(a, 408);
  ASSERT_EQ(b, 420);

  ASSERT_TRUE(UpdatePostingsFile(store, &a, 40).ok());  // a's third document
  EXPECT_EQ(word32(store.file(), 4), 408);        // header word 1: the old class-1 block
  EXPECT_EQ(word32(store.file(), 408), EmptyList);  // the chain's previous head
  ASSERT_TRUE(UpdatePostingsFile(store, &b, 50).ok());
  EXPECT_EQ(word32(store.file(), 4), 420);
  EXPECT_EQ(word32(store.file(), 420), 408);
  EXPECT_EQ(getcount(store, 0), 1);
  EXPECT_EQ(getcount(store, 1), 2);
  EXPECT_EQ(readPostings(store, a), (std::vector<TEXTPTR>{0, 10, 40}));
  EXPECT_EQ(readPostings(store, b), (std::vector<TEXTPTR>{20, 30, 50}));
}

TEST(PostingLists, RefuseABlockPastTheFileLimitAndChangeNothing) {
  BlockFile t;
  BlockStore& store = t.store();
  POSTINGSPTR list = *CreatePosting(store, 0);
  store.file().truncate(2147483640);  // sparse: room for no more block
  const std::vector<TEXTPTR> documents = readPostings(store, list);

  EXPECT_EQ(UpdatePostingsFile(store, &list, 10), full(2));
  EXPECT_EQ(list, 400);
  const Result<POSTINGSPTR> created = CreatePosting(store, 10);
  EXPECT_EQ(created, std::nullopt);
  EXPECT_EQ(created.status(), full(1));

  EXPECT_EQ(store.file().size(), 2147483640);
  EXPECT_EQ(readPostings(store, list), documents);
  for (int i = 0; i < NUMCLASSES; ++i) EXPECT_EQ(word32(store.file(), 4 * i), EmptyList) << "class " << i;
}

// Batches of appends, as a document's words make them: to new lists and to lists of every size,
// one list more than once (two words of one key), with the blocks their moves freed reused.
// What the plan foresees for a batch is what the appends then add to the file, and the bound
// for that many appends is never below it.
TEST(GrowthPlan, ForeseesWhatABatchOfAppendsAddsAndTheBoundCoversIt) {
  for (double gf : {1.5, 2.0, 1000.0}) {
    SCOPED_TRACE(gf);
    BlockFile t(gf);
    BlockStore& store = t.store();
    std::vector<POSTINGSPTR> lists;
    std::vector<NUMPTRS> counts;
    std::mt19937 random(7);
    TEXTPTR document = 0;
    for (int batch = 0; batch < 300; ++batch, ++document) {
      std::vector<size_t> targets;  // lists.size() for a new list
      for (int k = std::uniform_int_distribution(1, 8)(random); k > 0; --k)
        targets.push_back(lists.empty() || random() % 3 == 0 ? lists.size() : random() % lists.size());
      GrowthPlan plan(store);
      std::vector<NUMPTRS> planned = counts;
      for (size_t& target : targets) {
        if (target == lists.size()) {
          target = planned.size();
          planned.push_back(0);
        }
        plan.append(planned[target]++);
      }
      const int64_t bound = growthBound(store, static_cast<int64_t>(targets.size()));
      const int64_t before = store.file().size();
      for (size_t target : targets) {
        if (target < lists.size()) {
          ASSERT_TRUE(UpdatePostingsFile(store, &lists[target], document).ok());
          ++counts[target];
        } else {
          lists.push_back(*CreatePosting(store, document));
          counts.push_back(1);
        }
      }
      const int64_t grown = store.file().size() - before;
      ASSERT_EQ(plan.grownBy(), grown) << "batch " << batch;
      ASSERT_GE(bound, grown) << "batch " << batch;
    }
  }
}

TEST(PostingLists, DamagedFileEndsTheRunBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    int64_t offset;  // the word damaged
    int32_t value;
    std::function<void(BlockStore&)> operation;
    Status raised;
  };
  const auto append = [](BlockStore& store) {
    POSTINGSPTR list = 400;
    UpdatePostingsFile(store, &list, 99);
  };
  const auto read = [](BlockStore& store) { readPostings(store, 400); };
  const Case cases[] = {
      {"negative count, append", 400, -3, append, damaged(Condition::NegativeCount, 400, -3)},
      {"negative count, read", 400, -3, read, damaged(Condition::NegativeCount, 400, -3)},
      {"count larger than the file, append", 400, 1000000, append, damaged(Condition::CountPastEnd, 400, 1000000)},
      {"count larger than the file, read", 400, 1000000, read, damaged(Condition::CountPastEnd, 400, 1000000)},
      // The list is full, so it moves to class 1, whose free list leads out of the file.
      {"free list of the next class past the end", 4, 1 << 30, append, damaged(Condition::NoBlock, 1 << 30, 1)},
      {"free list of the next class loops", 4, 408, append, damaged(Condition::FreeChainLoops, 408, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFile t;
    BlockStore& store = t.store();
    CreatePosting(store, 0);  // 400: one entry, full
    putWord32(store.file(), 408 + 8, 0);  // a class-1 block at 408 whose link is itself
    putWord32(store.file(), 408, 408);
    putWord32(store.file(), c.offset, c.value);
    const std::string before = t.bytes();
    EXPECT_EQ(statusOf([&] { c.operation(store); }), c.raised);
    EXPECT_EQ(t.bytes(), before);
  }
}

// A damaged header that names a list's own block as the head of the next class: the move frees
// the block (its first word becomes a free-chain link) and then pops it from the next class,
// whose new head is that link as it reads after the free.
TEST(UpdatePostingsFile, AMoveIntoTheBlockItFreesReadsTheLinkTheFreeWrote) {
  BlockFile t;  // gf 1.5: class 0 holds 1 offset (8 bytes), class 1 holds 2 (12 bytes)
  BlockStore& store = t.store();
  POSTINGSPTR list = *CreatePosting(store, 100);  // 400, full
  for (int k = 0; k < 3; ++k) CreatePosting(store, 0);
  putWord32(store.file(), 4, 400);  // the head of class 1: the block in use
  ASSERT_TRUE(UpdatePostingsFile(store, &list, 200).ok());
  EXPECT_EQ(list, 400);
  EXPECT_EQ(word32(store.file(), 0), 400) << "freed into class 0";
  EXPECT_EQ(word32(store.file(), 4), EmptyList) << "the link the free wrote, not the count it replaced";
  EXPECT_EQ(readPostings(store, list), (std::vector<TEXTPTR>{100, 200}));
}

// A list built as insertion builds it, document by document: in the smallest class that holds it.
POSTINGSPTR buildList(BlockStore& store, const std::vector<TEXTPTR>& documents) {
  POSTINGSPTR list = *CreatePosting(store, documents.front());
  for (size_t k = 1; k < documents.size(); ++k) EXPECT_TRUE(UpdatePostingsFile(store, &list, documents[k]).ok());
  return list;
}

std::vector<int32_t> freeHeads(const BlockStore& store) {
  std::vector<int32_t> heads;
  for (int i = 0; i < NUMCLASSES; ++i) heads.push_back(word32(store.file(), 4 * i));
  return heads;
}

TEST(removeDocumentPostings, KeepsTheOthersInOrderInTheSmallestClassThatHoldsThem) {
  struct Case {
    const char* what;
    double gf;
    std::vector<TEXTPTR> list;
    TEXTPTR low, high;
    std::vector<TEXTPTR> kept;
  };
  const Case cases[] = {
      {"the first", 1.5, {10, 20, 30, 40}, 10, 20, {20, 30, 40}},
      {"a middle one", 1.5, {10, 20, 30, 40}, 20, 30, {10, 30, 40}},
      {"the last", 1.5, {10, 20, 30, 40}, 40, 50, {10, 20, 30}},
      {"a document held twice", 1.5, {10, 20, 20, 30, 40}, 20, 21, {10, 30, 40}},
      {"none: a range between the documents", 1.5, {10, 20, 30}, 11, 20, {10, 20, 30}},
      {"none: an empty range", 1.5, {10, 20, 30}, 20, 20, {10, 20, 30}},
      {"all of a one-entry list", 1.5, {10}, 10, 11, {}},
      {"all of a list of one document held three times", 1.5, {10, 10, 10}, 0, 100, {}},
      {"6 to 5 stays in class 4", 1.5, {10, 20, 30, 40, 50, 60}, 30, 31, {10, 20, 40, 50, 60}},
      {"5 to 4 moves from class 4 to 3", 1.5, {10, 20, 30, 40, 50}, 30, 31, {10, 20, 40, 50}},
      {"9 to 2 moves from class 6 to 1", 1.5, {10, 20, 30, 40, 50, 60, 70, 80, 90}, 15, 85, {10, 90}},
      {"gf 2: 5 to 4 moves from class 3 to 2", 2, {10, 20, 30, 40, 50}, 50, 51, {10, 20, 30, 40}},
      {"gf 2: 8 to 5 stays in class 3", 2, {10, 20, 30, 40, 50, 60, 70, 80}, 60, 90, {10, 20, 30, 40, 50}},
      {"gf 2: 9 to 1 moves from class 4 to 0", 2, {10, 20, 30, 40, 50, 60, 70, 80, 90}, 20, 91, {10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFile t(c.gf);
    BlockStore& store = t.store();
    const CapacityTable& LISTSIZE = store.LISTSIZE();
    const POSTINGSPTR old = buildList(store, c.list);
    const int from = sizeClass(LISTSIZE, static_cast<int64_t>(c.list.size()));
    const int to = sizeClass(LISTSIZE, static_cast<int64_t>(c.kept.size()));
    std::vector<int32_t> headsBefore = freeHeads(store);
    const int32_t poppedLink = headsBefore[to] == EmptyList ? EmptyList : word32(store.file(), headsBefore[to]);
    const std::string before = t.bytes();

    POSTINGSPTR list = old;
    io::fault::countWrites();
    const Result<NUMPTRS> left = removeDocumentPostings(store, &list, c.low, c.high);
    const uint64_t writes = io::fault::writes();
    io::fault::disarm();
    ASSERT_TRUE(left.ok());
    EXPECT_EQ(*left, static_cast<NUMPTRS>(c.kept.size()));

    std::vector<int32_t> headsAfter = freeHeads(store);
    if (c.kept == c.list) {
      EXPECT_EQ(writes, 0u);
      EXPECT_EQ(list, old);
      EXPECT_EQ(t.bytes(), before);
      continue;
    }
    if (c.kept.empty()) {
      EXPECT_EQ(list, KEYNOTFOUND);
    } else {
      EXPECT_EQ(readPostings(store, list), c.kept);
      EXPECT_EQ(list != old, to != from);
      // A smaller block is the last one freed into its class, and every class below the list's
      // has one here: the list came up through them.
      if (to != from) {
        EXPECT_EQ(list, headsBefore[to]);
        headsBefore[to] = poppedLink;
      }
    }
    EXPECT_EQ(t.bytes().size(), before.size()) << "no block appended";
    if (c.kept.empty() || to != from) {
      // The old block heads the free list of its class, linked to the head before it.
      EXPECT_EQ(headsAfter[from], old);
      EXPECT_EQ(word32(store.file(), old), headsBefore[from]);
      headsAfter[from] = headsBefore[from];
    }
    EXPECT_EQ(headsAfter, headsBefore) << "no other free list changed";
  }
}

TEST(removeDocumentPostings, AShrunkListGrowsAgainThroughTheBlocksItFreed) {
  BlockFile t;  // gf 1.5: capacities 1, 2, 3, 4, 6
  BlockStore& store = t.store();
  POSTINGSPTR list = buildList(store, {10, 20, 30, 40, 50});  // class 4, classes 0-3 each one block free
  ASSERT_EQ(list, 456);
  ASSERT_EQ(removeDocumentPostings(store, &list, 20, 50), 2);  // to class 1: the block at 408
  EXPECT_EQ(list, 408);
  EXPECT_EQ(word32(store.file(), 4 * 4), 456);
  const int64_t size = store.file().size();
  for (TEXTPTR e : {60, 70, 80}) ASSERT_TRUE(UpdatePostingsFile(store, &list, e).ok());
  // Through class 2 (420) and class 3 (436) back to the class-4 block at 456.
  EXPECT_EQ(list, 456);
  EXPECT_EQ(readPostings(store, list), (std::vector<TEXTPTR>{10, 50, 60, 70, 80}));
  EXPECT_EQ(store.file().size(), size);
}

// A damaged free chain that hands out a block inside the list being shrunk is damage, not a copy
// of the list over itself.
TEST(removeDocumentPostings, AFreeBlockInsideTheListIsDamage) {
  BlockFile t;  // gf 1.5: capacities 1, 2, 3, 4, 6
  BlockStore& store = t.store();
  POSTINGSPTR list = buildList(store, {10, 20, 30, 40, 50});  // class 4 at 456
  putWord32(store.file(), 4, 460);  // the head of class 1: inside the list
  putWord32(store.file(), 460, EmptyList);
  EXPECT_EQ(statusOf([&] { (void)removeDocumentPostings(store, &list, 20, 50); }),
            Status::corrupted(Condition::FreeBlockOverlaps, {.where = 460, .other = 456}));
}

TEST(removeDocumentPostings, RefusesADamagedBlockBeforeWritingAnything) {
  const struct {
    const char* what;
    POSTINGSPTR list;
    int32_t count;  // stored at 400
    Status raised;
  } cases[] = {
      {"negative count", 400, -3, damaged(Condition::NegativeCount, 400, -3)},
      {"count past the end of the file", 400, 1000000, damaged(Condition::CountPastEnd, 400, 1000000)},
      {"block outside the file", 1 << 30, 1, damaged(Condition::NoWord, 1 << 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFile t;
    BlockStore& store = t.store();
    buildList(store, {10, 20, 30});
    putWord32(store.file(), 400, c.count);
    const std::string before = t.bytes();
    POSTINGSPTR list = c.list;
    EXPECT_EQ(statusOf([&] { (void)removeDocumentPostings(store, &list, 0, 100); }), c.raised);
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(t.bytes(), before);
  }
}

}  // namespace
}  // namespace ftindex::testing
