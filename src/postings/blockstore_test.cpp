/*
 * Checks how POSTINGSFILE hands out and takes back blocks, by comparing returned offsets, raw
 * words and whole file images with values worked out by hand. The file starts with 400 bytes of
 * free-list heads, one word per class, and blocks follow, each a count word and its slots. A freed
 * block's count word becomes the link to the next free one, so the tests can follow or break a
 * chain by reading or writing single words. Each test builds its own TestDb. A damaged file is
 * expected to raise a Fatal, while a full one comes back as a refused Result.
 */
#include "postings/blockstore.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/printers.h"
#include "support/filewords.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::expectFatal;
using testing::putWord32;
using testing::TestDb;
using testing::word32;

TEST(Getrec, AppendsAZeroFilledBlockOfTheSmallestClassThatHoldsTheSize) {
  TestDb t;  // gf 1.5: capacities 1, 2, 3, 4, 6, ...
  struct Case {
    int64_t size;
    POSTINGSPTR block;
    int64_t fileSize;
  };
  // The cases share one database, so each block starts where the previous file ended and their
  // order matters. A block takes 4 + 4 * capacity bytes: size 5 gets capacity 6, so 28 bytes, from
  // 408 to 436. Size 0 still gets a class-0 block.
  const Case cases[] = {
      {1, 400, 408},  // class 0: count word and one slot
      {5, 408, 436},  // class 4, capacity 6: 28 bytes
      {2, 436, 448},
      {0, 448, 456},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getrec(t.db().postings, c.size), c.block) << "size " << c.size;
    EXPECT_EQ(t.db().postings.file().size(), c.fileSize);
  }
  // The heads stay all ones, the empty mark, because appending touches no free list. The 56 zero
  // bytes are the four blocks, 8 + 28 + 12 + 8.
  EXPECT_EQ(t.file(POSTINGSFILE), std::string(400, '\xff') + std::string(56, '\0'));
  EXPECT_EQ(t.output(), "");
}

TEST(FreeList, IsAStackPerClass) {
  TestDb t;
  Database& db = t.db();
  for (int k = 0; k < 3; ++k) getrec(db.postings, 1);  // class-0 blocks at 400, 408, 416
  const POSTINGSPTR other = *getrec(db.postings, 3);  // class 2 at 424

  freerec(db.postings, 400, 1);
  EXPECT_EQ(word32(db.postings.file(), 0), 400);
  EXPECT_EQ(word32(db.postings.file(), 400), EmptyList);
  EXPECT_EQ(getrec(db.postings, 1), 400);
  EXPECT_EQ(word32(db.postings.file(), 0), EmptyList);

  // Freed in the order 400, 416, the class-0 chain reads head 416, then 400, then EmptyList, so
  // the pops below return 416 first. The class-2 block goes onto its own chain and leaves this one
  // alone.
  freerec(db.postings, 400, 1);
  freerec(db.postings, 416, 1);
  freerec(db.postings, other, 3);
  EXPECT_EQ(word32(db.postings.file(), 0), 416);
  EXPECT_EQ(word32(db.postings.file(), 416), 400);
  EXPECT_EQ(getcount(db.postings, 0), 2);
  EXPECT_EQ(getcount(db.postings, 1), 0);
  EXPECT_EQ(getcount(db.postings, 2), 1);

  const int64_t size = db.postings.file().size();
  EXPECT_EQ(getrec(db.postings, 1), 416);
  EXPECT_EQ(getrec(db.postings, 1), 400);
  // A free class-2 block is waiting, but a request is served only from its own class, so this one
  // grows the file.
  EXPECT_EQ(getrec(db.postings, 2), size);  // class 1 has no free block: a fresh one
  EXPECT_EQ(getrec(db.postings, 3), other);
  for (int i = 0; i < NUMCLASSES; ++i) EXPECT_EQ(word32(db.postings.file(), 4 * i), EmptyList) << "class " << i;
}

// Each size is a power of the growth factor rounded up: 1.5 to the 4th is 5.06, which gives 6.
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

  // A braced list is evaluated left to right, so the blocks lie at 400, 408 and 416 in array
  // order.
  const POSTINGSPTR blocks[] = {*getrec(db.postings, 1), *getrec(db.postings, 1), *getrec(db.postings, 3)};
  freerec(db.postings, blocks[0], 1);
  freerec(db.postings, blocks[1], 1);
  freerec(db.postings, blocks[2], 3);
  postStats(t.out(), db);
  std::string expected = kNoFreeBlocks;
  // The replaced lengths, 15 and 11, are those of the searched texts. The two spaces after the
  // size keep "size:1" from matching "size:12".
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

// Three class-0 blocks in use at 400, 408 and 416, each holding one offset; the file is 424 bytes.
void threeBlocks(Database& db) {
  for (int k = 0; k < 3; ++k) putWord32(db.postings.file(), *getrec(db.postings, 1), 1);
}

TEST(DamagedPostings, EndTheRunBeforeAnythingIsWritten) {
  const auto damage = [](int64_t offset, int32_t value) {
    return [=](Database& db) { putWord32(db.postings.file(), offset, value); };
  };
  // Each pair is a word's offset and its new value: {0, 400}, {400, 5000} makes 400 the head of
  // class 0 and links it to 5000.
  const auto chain = [](std::vector<std::pair<int64_t, int32_t>> links) {
    // Captured by copy, since the returned function runs after the argument is gone.
    return [=](Database& db) {
      for (auto [offset, value] : links) putWord32(db.postings.file(), offset, value);
    };
  };
  const auto intact = [](Database&) {};
  const auto popBlock = [](Database& db) { getrec(db.postings, 1); };
  const auto countFree = [](Database& db) { getcount(db.postings, 0); };
  const auto readCount = [](Database& db) { readPostingCount(db.postings, 400); };
  const std::string outside = "POSTINGSFILE: damaged - no block of size class 0 at offset ";
  const std::string loops = "POSTINGSFILE: damaged - free chain of size class 0 loops\n";
  struct Case {
    const char* what;
    std::function<void(Database&)> damage;
    std::function<void(Database&)> operation;
    std::string message;
  };
  // With the file at 424 bytes, head 420 lies inside it, but a class-0 block there would end at
  // 428. Likewise count 2 at 416 needs 12 bytes and ends at 428, where count 1 fits exactly.
  // INT32_MAX slots need 8589934592 bytes, so the size has to be computed in 64 bits. For a list
  // in the header the reported class follows from the stored count: 2 offsets make class 1.
  const Case cases[] = {
      {"free-list head past the end", damage(0, 1 << 30), popBlock, outside + "1073741824\n"},
      {"free-list head past the end, counted", damage(0, 1 << 30), countFree, outside + "1073741824\n"},
      {"free-list head runs past the end", damage(0, 420), popBlock, outside + "420\n"},
      {"free-list head inside the header", damage(0, 8), popBlock, outside + "8\n"},
      {"free-list head negative", damage(0, -5), countFree, outside + "-5\n"},
      {"free-list head off a word boundary", damage(0, 402), popBlock, outside + "402\n"},
      {"second link past the end", chain({{0, 400}, {400, 5000}}), countFree, outside + "5000\n"},
      {"block linked to itself", chain({{0, 408}, {408, 408}}), popBlock, loops},
      {"block linked to itself, counted", chain({{0, 408}, {408, 408}}), countFree, loops},
      {"two blocks linked in a ring", chain({{0, 400}, {400, 408}, {408, 400}}), countFree, loops},
      {"negative count", damage(400, -1), readCount,
       "POSTINGSFILE: damaged - negative count -1 in the block at offset 400\n"},
      {"count of a block past the end", damage(416, 2), [](Database& db) { readPostingCount(db.postings, 416); },
       "POSTINGSFILE: damaged - count 2 in the block at offset 416 runs past the end of the file\n"},
      {"count larger than the file", damage(400, INT32_MAX), readCount,
       "POSTINGSFILE: damaged - count 2147483647 in the block at offset 400 runs past the end of the file\n"},
      {"list inside the header", damage(4, 2), [](Database& db) { readPostingCount(db.postings, 4); },
       "POSTINGSFILE: damaged - no block of size class 1 at offset 4\n"},
      {"list off a word boundary", intact, [](Database& db) { readPostingCount(db.postings, 402); },
       outside + "402\n"},
      {"list past the end", intact, [](Database& db) { readPostingCount(db.postings, 424); },
       "POSTINGSFILE: damaged - no word at offset 424\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDb t;
    threeBlocks(t.db());
    c.damage(t.db());
    // Taken after the damage, so the later comparison shows only what the operation itself wrote.
    const std::string before = t.file(POSTINGSFILE);
    Fatal fatal = expectFatal([&] { c.operation(t.db()); });
    EXPECT_EQ(fatal.status, -1);
    EXPECT_EQ(fatal.message, c.message);
    EXPECT_EQ(t.file(POSTINGSFILE), before);
    EXPECT_EQ(t.output(), "");
  }
}

TEST(Getrec, RefusesABlockThatWouldTakeTheFilePastItsLimit) {
  // The largest file of whole words after the header is 2147483644 bytes.
  struct Case {
    int64_t fileSize;
    bool fits;
  };
  // A class-0 block adds 8 bytes: 2147483636 grows to 2147483644, within the limit, while
  // 2147483640 would reach 2147483648, one past it.
  const Case cases[] = {{2147483636, true}, {2147483640, false}, {MAXFILEOFFSET, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileSize);
    TestDb t;
    t.db().postings.file().truncate(c.fileSize);  // sparse: costs no disk
    const Result<POSTINGSPTR> block = getrec(t.db().postings, 1);
    if (c.fits) {
      EXPECT_EQ(block, c.fileSize);
      EXPECT_EQ(t.db().postings.file().size(), c.fileSize + 8);
    } else {
      EXPECT_EQ(block, std::nullopt);
      EXPECT_EQ(t.db().postings.file().size(), c.fileSize);
      EXPECT_EQ(block.status().message(),
                "POSTINGSFILE is full: a block of 1 offsets would take it past 2147483647 bytes\n");
    }
    EXPECT_EQ(word32(t.db().postings.file(), 0), EmptyList);
  }
}

TEST(Getrec, AFullFileStillHandsOutItsFreeBlocks) {
  TestDb t;
  Database& db = t.db();
  // The block has to be freed before the file is stretched, so that the class-0 chain holds 400
  // when no room is left to append.
  freerec(db.postings, *getrec(db.postings, 1), 1);
  db.postings.file().truncate(2147483640);
  EXPECT_EQ(getrec(db.postings, 1), 400);
  // The chain is empty again after the first pop, so this request needs a new block and is
  // refused.
  EXPECT_EQ(getrec(db.postings, 1), std::nullopt);
  EXPECT_EQ(db.postings.file().size(), 2147483640);
}

}  // namespace
}  // namespace ftindex
