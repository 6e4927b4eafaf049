/*
 * Exercises block allocation, free lists and checked count reads of the postings file on small
 * files whose offsets can be worked out by hand. The header takes 400 bytes, so the first block
 * starts at 400 and each fresh one where the file ended before; the expected offsets therefore
 * depend on the order of the calls. Some tests write heads, links and counts directly, or stretch
 * the file, to reach states that a few allocations and frees would not produce. No file is shared
 * between tests.
 */
#include "postings/blockstore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/blockfile.h"
#include "support/filewords.h"

// In the namespace of the test support, whose pages and files these tests build.
namespace ftindex::testing {
namespace {

using Condition = Status::Condition;

TEST(Getrec, AppendsAZeroFilledBlockOfTheSmallestClassThatHoldsTheSize) {
  BlockFile t;  // gf 1.5: capacities 1, 2, 3, 4, 6, ...
  struct Case {
    int64_t size;
    POSTINGSPTR block;
    int64_t fileSize;
  };
  const Case cases[] = {
      {1, 400, 408},  // class 0: count word and one slot
      {5, 408, 436},  // class 4, capacity 6: 28 bytes
      {2, 436, 448},
      {0, 448, 456},
  };
  // The cases share one file, so each block starts at the size the case before left: 408 + 28 =
  // 436, then 12 bytes for class 1. Size 0 takes a class-0 block too, since no class is smaller.
  for (const Case& c : cases) {
    EXPECT_EQ(getrec(t.store(), c.size), c.block) << "size " << c.size;
    EXPECT_EQ(t.file().size(), c.fileSize);
  }
  // The 56 zeros are the four blocks, 8 + 28 + 12 + 8 bytes. The header is still all 0xff because
  // appending a block changes no list head.
  EXPECT_EQ(t.bytes(), std::string(400, '\xff') + std::string(56, '\0'));
}

TEST(FreeList, IsAStackPerClass) {
  BlockFile t;
  BlockStore& store = t.store();
  for (int k = 0; k < 3; ++k) getrec(store, 1);  // class-0 blocks at 400, 408, 416
  const POSTINGSPTR other = *getrec(store, 3);  // class 2 at 424

  freerec(store, 400, 1);
  EXPECT_EQ(word32(store.file(), 0), 400);
  EXPECT_EQ(word32(store.file(), 400), EmptyList);
  // The pop copies the link in the block's first word, here -1, into the header, which empties the
  // list again.
  EXPECT_EQ(getrec(store, 1), 400);
  EXPECT_EQ(word32(store.file(), 0), EmptyList);

  // The chain becomes 416, 400: each block freed stores the previous head over its count word.
  freerec(store, 400, 1);
  freerec(store, 416, 1);
  freerec(store, other, 3);
  EXPECT_EQ(word32(store.file(), 0), 416);
  EXPECT_EQ(word32(store.file(), 416), 400);
  EXPECT_EQ(getcount(store, 0), 2);
  EXPECT_EQ(getcount(store, 1), 0);
  EXPECT_EQ(getcount(store, 2), 1);

  // Taken before the pops, which leave the file at 440 bytes, so the class-1 block has to start
  // exactly there.
  const int64_t size = store.file().size();
  EXPECT_EQ(getrec(store, 1), 416);
  EXPECT_EQ(getrec(store, 1), 400);
  EXPECT_EQ(getrec(store, 2), size);  // class 1 has no free block: a fresh one
  EXPECT_EQ(getrec(store, 3), other);
  for (int i = 0; i < NUMCLASSES; ++i) EXPECT_EQ(word32(store.file(), 4 * i), EmptyList) << "class " << i;
}

// Three class-0 blocks in use at 400, 408 and 416, each holding one offset; the file is 424 bytes.
void threeBlocks(BlockStore& store) {
  for (int k = 0; k < 3; ++k) putWord32(store.file(), *getrec(store, 1), 1);
}

TEST(DamagedPostings, EndTheRunBeforeAnythingIsWritten) {
  const auto damage = [](int64_t offset, int32_t value) {
    // The captures are copies because the closure is kept in the case table and runs after this
    // call has returned.
    return [=](BlockStore& store) { putWord32(store.file(), offset, value); };
  };
  const auto chain = [](std::vector<std::pair<int64_t, int32_t>> links) {
    return [=](BlockStore& store) {
      for (auto [offset, value] : links) putWord32(store.file(), offset, value);
    };
  };
  const auto intact = [](BlockStore&) {};
  const auto popBlock = [](BlockStore& store) { getrec(store, 1); };
  const auto countFree = [](BlockStore& store) { getcount(store, 0); };
  const auto readCount = [](BlockStore& store) { readPostingCount(store, 400); };
  const auto damaged = [](Condition condition, Status::Facts facts) { return Status::corrupted(condition, facts); };
  // No block of class `cls` at `offset`.
  const auto outside = [&](int64_t offset, int64_t cls = 0) {
    // The class reported is the chain's for a free block, but for a list it follows from the count
    // read: a 2 in the header word at 4 selects class 1.
    return damaged(Condition::NoBlock, {.where = offset, .number = cls});
  };
  // The free chain of class 0 loops, found at the block `at`.
  const auto loops = [&](int64_t at) { return damaged(Condition::FreeChainLoops, {.where = at, .number = 0}); };
  struct Case {
    const char* what;
    std::function<void(BlockStore&)> damage;
    std::function<void(BlockStore&)> operation;
    Status raised;
  };
  // The file ends at 424, so a class-0 block at 420 and a list of 2 at 416 would both end at 428.
  // getcount allows (424 - 400) / 8 + 1 = 4 blocks and refuses the fifth visit, which in the ring
  // 400, 408, 400, 408, 400 falls on 400. At 402 the count straddles two words and reads as 0, so
  // class 0 is reported.
  const Case cases[] = {
      {"free-list head past the end", damage(0, 1 << 30), popBlock, outside(1073741824)},
      {"free-list head past the end, counted", damage(0, 1 << 30), countFree, outside(1073741824)},
      {"free-list head runs past the end", damage(0, 420), popBlock, outside(420)},
      {"free-list head inside the header", damage(0, 8), popBlock, outside(8)},
      {"free-list head negative", damage(0, -5), countFree, outside(-5)},
      {"free-list head off a word boundary", damage(0, 402), popBlock, outside(402)},
      {"second link past the end", chain({{0, 400}, {400, 5000}}), countFree, outside(5000)},
      {"block linked to itself", chain({{0, 408}, {408, 408}}), popBlock, loops(408)},
      {"block linked to itself, counted", chain({{0, 408}, {408, 408}}), countFree, loops(408)},
      {"two blocks linked in a ring", chain({{0, 400}, {400, 408}, {408, 400}}), countFree, loops(400)},
      {"negative count", damage(400, -1), readCount, damaged(Condition::NegativeCount, {.where = 400, .number = -1})},
      {"count of a block past the end", damage(416, 2), [](BlockStore& store) { readPostingCount(store, 416); },
       damaged(Condition::CountPastEnd, {.where = 416, .number = 2})},
      {"count larger than the file", damage(400, INT32_MAX), readCount,
       damaged(Condition::CountPastEnd, {.where = 400, .number = INT32_MAX})},
      {"list inside the header", damage(4, 2), [](BlockStore& store) { readPostingCount(store, 4); }, outside(4, 1)},
      {"list off a word boundary", intact, [](BlockStore& store) { readPostingCount(store, 402); }, outside(402)},
      {"list past the end", intact, [](BlockStore& store) { readPostingCount(store, 424); },
       damaged(Condition::NoWord, {.where = 424})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockFile t;
    threeBlocks(t.store());
    c.damage(t.store());
    // Taken after the damage, so the comparison below covers only what the operation itself
    // writes.
    const std::string before = t.bytes();
    EXPECT_EQ(statusOf([&] { c.operation(t.store()); }), c.raised);
    EXPECT_EQ(t.bytes(), before);
  }
}

TEST(Getrec, RefusesABlockThatWouldTakeTheFilePastItsLimit) {
  // The largest file of whole words after the header is 2147483644 bytes.
  struct Case {
    int64_t fileSize;
    bool fits;
  };
  // A class-0 block adds 8 bytes: 2147483636 grows to 2147483644, within the limit, while
  // 2147483640 would reach 2147483648, one byte past it.
  const Case cases[] = {{2147483636, true}, {2147483640, false}, {kMaxFileOffset, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileSize);
    BlockFile t;
    t.file().truncate(c.fileSize);  // sparse: costs no disk
    const Result<POSTINGSPTR> block = getrec(t.store(), 1);
    if (c.fits) {
      EXPECT_EQ(block, c.fileSize);
      EXPECT_EQ(t.file().size(), c.fileSize + 8);
    } else {
      EXPECT_EQ(block, std::nullopt);
      EXPECT_EQ(t.file().size(), c.fileSize);
      EXPECT_EQ(block.status(), Status::refused(Condition::PostingsFull,
                                                {.file = POSTINGSFILE, .number = 1, .other = 2147483647}));
    }
    EXPECT_EQ(word32(t.file(), 0), EmptyList);
  }
}

TEST(Getrec, AFullFileStillHandsOutItsFreeBlocks) {
  BlockFile t;
  BlockStore& store = t.store();
  freerec(store, *getrec(store, 1), 1);
  // Stretches the file so that not even the smallest block can be appended; the block at 400 stays
  // on its chain.
  store.file().truncate(2147483640);
  EXPECT_EQ(getrec(store, 1), 400);
  // The pop above emptied the chain, so this call needs room at the end and is refused.
  EXPECT_EQ(getrec(store, 1), std::nullopt);
  EXPECT_EQ(store.file().size(), 2147483640);
}

}  // namespace
}  // namespace ftindex::testing
