#include "btree/treeinsert.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "btree/keyorder.h"
#include "btree/pagestore.h"
#include "btree/treesearch.h"
#include "postings/blockstore.h"
#include "support/pages.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::child;
using testing::describe;
using testing::entry;
using testing::leafPage;
using testing::nonLeafPage;
using testing::TestDb;

// Walks the whole tree from the root and checks what every page must keep: its entries in
// ascending key order within the bounds its parents set (greater than the separator to its left,
// at most the one to its right), a stored size that matches its entries and fits a page, all
// leaves at one depth and none empty but a root, every page of the file reached exactly once,
// and the leaf chain running through the leaves left to right and ending at the last.
class TreeCheck {
 public:
  explicit TreeCheck(Database& db) : db_(db), reached_(FindNumPagesInTree(db.tree) + 1, false) {
    walk(1, std::nullopt, std::nullopt, 1);
    for (PAGENO p = 1; ok() && p < static_cast<PAGENO>(reached_.size()); ++p)
      if (!reached_[p]) fail(p, "is in the file but not in the tree");
    checkLeafChain();
  }

  ::testing::AssertionResult result() const {
    if (ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failure_;
  }
  // The keys of the leaves, left to right.
  const std::vector<std::string>& keys() const { return keys_; }
  int height() const { return leafDepth_; }

 private:
  using Bound = std::optional<std::string>;

  bool ok() const { return failure_.empty(); }
  void fail(PAGENO page, const std::string& why) {
    if (ok()) failure_ = format("page %d %s", page, why.c_str());
  }

  void walk(PAGENO pgNum, const Bound& lo, const Bound& hi, int depth) {
    if (pgNum < 1 || pgNum >= static_cast<PAGENO>(reached_.size()) || reached_[pgNum])
      return fail(pgNum, "is out of range or reached twice");
    reached_[pgNum] = true;
    PageHdr page = FetchPage(db_.tree, pgNum);
    checkEntries(page, lo, hi);
    if (page.isLeaf()) return visitLeaf(page, depth);
    if (!page.isNonLeaf()) return fail(pgNum, "has an illegal type");
    Bound left = lo;
    for (const KeyRecord& e : page.KeyList) {
      walk(e.PgNum, left, e.StoredKey, depth + 1);
      left = e.StoredKey;
    }
    walk(page.PtrToFinalRtgPg, left, hi, depth + 1);
  }

  void checkEntries(const PageHdr& page, const Bound& lo, const Bound& hi) {
    PageHdr recomputed = page;
    fillIn(recomputed);
    if (page.NumBytes != recomputed.NumBytes || page.NumBytes > db_.PAGESIZE)
      fail(page.PgNum, format("stores %d bytes, has %d", page.NumBytes, recomputed.NumBytes));
    for (size_t k = 0; k < page.KeyList.size(); ++k) {
      const std::string& key = page.KeyList[k].StoredKey;
      if (k > 0 && CompareKeys(page.KeyList[k - 1].StoredKey, key) != KEY_BEFORE)
        fail(page.PgNum, "has " + key + " out of order");
      if ((lo && CompareKeys(key, *lo) != KEY_AFTER) || (hi && CompareKeys(key, *hi) == KEY_AFTER))
        fail(page.PgNum, "has " + key + " outside its parent's bounds");
    }
  }

  void visitLeaf(const PageHdr& leaf, int depth) {
    if (leafDepth_ == 0) leafDepth_ = depth;
    if (depth != leafDepth_)
      fail(leaf.PgNum, format("is a leaf at depth %d, not %d", depth, leafDepth_));
    if (leaf.KeyList.empty() && leaf.PgNum != 1) fail(leaf.PgNum, "is an empty leaf");
    if (!leaves_.empty() && nextLeaf_ != leaf.PgNum)
      fail(leaf.PgNum, format("follows leaf %d in the tree but not in the chain", leaves_.back()));
    leaves_.push_back(leaf.PgNum);
    nextLeaf_ = leaf.PgNumOfNxtLfPg;
    for (const KeyRecord& e : leaf.KeyList) keys_.push_back(e.StoredKey);
  }

  void checkLeafChain() {
    if (ok() && nextLeaf_ != NONEXTLEAF)
      fail(leaves_.back(), "is the last leaf but its chain goes on");
  }

  Database& db_;
  std::vector<bool> reached_;
  std::vector<PAGENO> leaves_;
  PAGENO nextLeaf_ = NONEXTLEAF;
  std::vector<std::string> keys_;
  int leafDepth_ = 0;
  std::string failure_;
};

std::string pageOf(Database& db, PAGENO page) { return describe(FetchPage(db.tree, page)); }

std::string refusal(const char* why, const std::string& key) {
  return format("ERROR: %s-operation aborted\noffending key:\"%s\"\n", why, key.c_str());
}

// Ten words of four letters in ascending order. With 64-byte pages a page holds three of them.
const std::vector<std::string> kTenWords = {"ants", "bees", "cats", "dogs", "eels",
                                            "fish", "gnus", "hens", "ibex", "jays"};

void insertAll(Database& db, const std::vector<std::string>& words) {
  TEXTPTR doc = 0;
  for (const std::string& w : words) InsertTree(db, w, doc += 10);
}

TEST(InsertTree, FirstWordGetsTheFirstPostingBlock) {
  TestDb t;
  EXPECT_TRUE(InsertTree(t.db(), "zebra", 0).ok());
  EXPECT_EQ(pageOf(t.db(), 1), "L #1 bytes 30 keys 1 next -3: zebra@400");
  EXPECT_EQ(t.file(POSTINGSFILE).size(), 408u);
}

TEST(InsertTree, FirstRootSplitKeepsTheRootAtPageOne) {
  TestDb t(64);
  insertAll(t.db(), {"ants", "bees", "cats", "dogs"});
  EXPECT_EQ(FindNumPagesInTree(t.db().tree), 3);
  EXPECT_EQ(pageOf(t.db(), 1), "N #1 bytes 29 keys 1 final 2: 3<=bees");
  EXPECT_EQ(pageOf(t.db(), 3), "L #3 bytes 41 keys 2 next 2: ants@400 bees@408");
  EXPECT_EQ(pageOf(t.db(), 2), "L #2 bytes 41 keys 2 next -3: cats@416 dogs@424");
  EXPECT_TRUE(TreeCheck(t.db()).result());
}

TEST(InsertTree, FileGrowsOnePagePerSplitAndOneMorePerRootSplit) {
  // The 4th word splits the root leaf (+1) and grows a root (+1); the 6th and 8th split a leaf;
  // the 10th splits a leaf, then the full root above it (+1 each), and grows a root (+1).
  const PAGENO pagesAfter[] = {1, 1, 1, 3, 3, 4, 4, 5, 5, 8};
  TestDb t(64);
  for (size_t i = 0; i < kTenWords.size(); ++i) {
    InsertTree(t.db(), kTenWords[i], static_cast<TEXTPTR>(i));
    EXPECT_EQ(FindNumPagesInTree(t.db().tree), pagesAfter[i]) << "after " << kTenWords[i];
    EXPECT_EQ(t.file(BTREEFILE).size() % 64, 0u);
    ASSERT_TRUE(TreeCheck(t.db()).result()) << "after " << kTenWords[i];
  }
  EXPECT_EQ(TreeCheck(t.db()).height(), 3);
}

TEST(InsertTree, KeyLengthLimits) {
  struct Case {
    int pageSize;
    size_t keyLen;
    bool refused;
  };
  const Case cases[] = {
      {256, 100, false}, {256, 101, true}, {128, 92, false},
      {128, 93, true},   {30, 5, false},  // below 36 bytes a page sets no limit of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keyLen << " characters in pages of " << c.pageSize);
    TestDb t(c.pageSize);
    const std::string key(c.keyLen, 'k');
    const std::string tree = t.file(BTREEFILE), postings = t.file(POSTINGSFILE);
    const Status inserted = InsertTree(t.db(), key, 0);
    if (c.refused) {
      EXPECT_EQ(inserted.message(), refusal("key is too long", key));
      EXPECT_EQ(t.file(BTREEFILE), tree);
      EXPECT_EQ(t.file(POSTINGSFILE), postings);
    } else {
      EXPECT_TRUE(inserted.ok());
      EXPECT_EQ(treesearch(t.db().tree, 1, key), 400);
    }
  }
}

TEST(InsertTree, KeyThatNoSplitCanFitIsRefusedAndTheNextWordGoesIn) {
  struct Case {
    int pageSize;
    std::vector<std::string> before;
    std::string key;
  };
  const Case cases[] = {
      {30, {}, "abcdef"},  // 17 + 6 + 8 bytes: larger than the page on its own
      // Either split leaves the long middle key with one of the others: 17 + 50 + 38 bytes.
      {100, {std::string(30, 'a'), std::string(30, 'c')}, std::string(42, 'b')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TestDb t(c.pageSize);
    insertAll(t.db(), c.before);
    const std::string tree = t.file(BTREEFILE), postings = t.file(POSTINGSFILE);
    EXPECT_EQ(InsertTree(t.db(), c.key, 0).message(), refusal("key does not fit in a page", c.key));
    EXPECT_EQ(t.file(BTREEFILE), tree);
    EXPECT_EQ(t.file(POSTINGSFILE), postings);
    EXPECT_TRUE(InsertTree(t.db(), "d", 0).ok());
    EXPECT_NE(treesearch(t.db().tree, 1, "d"), KEYNOTFOUND);
    EXPECT_TRUE(TreeCheck(t.db()).result());
  }
}

TEST(InsertTree, KnownWordRewritesItsLeafOnlyWhenItsListMoves) {
  // With gf 1.5 the blocks hold 1, 2, 3, 4, 6, 8, 12, ... offsets: a list moves when it grows
  // out of a full block.
  const std::set<int> movesAt = {2, 3, 4, 5, 7, 9, 13};
  TestDb t(64, 1.5);
  InsertTree(t.db(), "zebra", 0);
  const int64_t lastByte = pageOffset(t.db().tree, 2) - 1;
  for (int i = 2; i <= 14; ++i) {
    // A rewrite of the page puts back the fill byte that this overwrites.
    t.db().tree.file().writeAt(lastByte, "Z", 1);
    POSTINGSPTR before = treesearch(t.db().tree, 1, "zebra");
    InsertTree(t.db(), "zebra", i * 10);
    POSTINGSPTR after = treesearch(t.db().tree, 1, "zebra");
    const bool rewritten = t.file(BTREEFILE).back() == '0';
    EXPECT_EQ(rewritten, movesAt.count(i) == 1) << "insertion " << i;
    EXPECT_EQ(after != before, rewritten) << "insertion " << i;
    EXPECT_EQ(readPostingCount(t.db().postings, after), i);
  }
  EXPECT_EQ(FindNumPagesInTree(t.db().tree), 1);
}

TEST(InsertTree, WordsOfOneKeyValueShareOneEntry) {
  TestDb t;
  insertAll(t.db(), {"interest", "interesting"});
  EXPECT_EQ(pageOf(t.db(), 1), "L #1 bytes 33 keys 1 next -3: interest@408");
  EXPECT_EQ(readPostingCount(t.db().postings, treesearch(t.db().tree, 1, "interesting")), 2);
}

TEST(InsertTree, NonLeafWithoutEntriesLeadsToItsFinalPointer) {
  // Pages 2 and 3 are what a split of a two-entry non-leaf leaves: no entries, a final pointer.
  TestDb t(64);
  testing::writePages(
      t.db(), {nonLeafPage(1, {child(2, "m")}, 3), nonLeafPage(2, {}, 4), nonLeafPage(3, {}, 5),
               leafPage(4, {entry("ants", 400)}, 5), leafPage(5, {entry("xray", 400)})});
  insertAll(t.db(), {"bees", "yaks", "yoyo", "zebu"});  // the last one splits page 5
  EXPECT_EQ(pageOf(t.db(), 3), "N #3 bytes 29 keys 1 final 6: 5<=yaks");
  EXPECT_EQ(TreeCheck(t.db()).keys(),
            (std::vector<std::string>{"ants", "bees", "xray", "yaks", "yoyo", "zebu"}));
  EXPECT_TRUE(TreeCheck(t.db()).result());
}

TEST(InsertTree, IllegalPageTypeOnTheWayDownEndsTheRun) {
  TestDb t(64);
  insertAll(t.db(), {"ants", "bees", "cats", "dogs"});  // leaves 3 and 2 under the root
  t.db().tree.file().writeAt(pageOffset(t.db().tree, 2), "X", 1);
  const std::string postings = t.file(POSTINGSFILE);
  Fatal fatal = testing::expectFatal([&] { InsertTree(t.db(), "eels", 0); });
  EXPECT_EQ(fatal.status, -2);
  EXPECT_EQ(fatal.message, "Prop-Insertion: Illegal PageType:Xin page# 2 - aborting\n");
  EXPECT_EQ(t.file(POSTINGSFILE), postings);
}

// Words of 1 to 6 letters and of 20 to 28 letters, drawn with a fixed seed.
std::vector<std::string> mixedWords(std::mt19937& rng, size_t count) {
  std::vector<std::string> words(count);
  for (std::string& w : words) {
    size_t len = rng() % 5 < 2 ? 20 + rng() % 9 : 1 + rng() % 6;
    while (w.size() < len) w += static_cast<char>('a' + rng() % 26);
  }
  return words;
}

TEST(InsertTree, LongAndShortKeysInSmallPagesKeepTheTreeSound) {
  TestDb t(64);
  std::mt19937 rng(20240611);
  const std::vector<std::string> vocabulary = mixedWords(rng, 1500);
  std::map<double, int> inserted;  // key value -> insertions accepted
  int refused = 0;
  for (int i = 0; i < 5000; ++i) {
    const std::string& word = vocabulary[rng() % vocabulary.size()];
    Status entered;
    try {
      entered = InsertTree(t.db(), word, i);
    } catch (const StatusError& error) {
      FAIL() << "inserting " << word << " ended the run: " << error.status().message();
    }
    // Only a new key that lands among long neighbours may be refused.
    const std::string out = entered.message();
    if (entered.ok()) {
      ++inserted[str2dbl(word)];
    } else {
      ASSERT_EQ(out, refusal("key does not fit in a page", word));
      ++refused;
    }
    if (i % 500 == 499) {
      ASSERT_TRUE(TreeCheck(t.db()).result()) << "after " << i + 1 << " insertions";
    }
  }

  TreeCheck check(t.db());
  ASSERT_TRUE(check.result());
  EXPECT_EQ(check.keys().size(), inserted.size());
  EXPECT_GE(check.height(), 4);
  EXPECT_LT(refused, 500);
  for (const std::string& word : vocabulary) {
    auto it = inserted.find(str2dbl(word));
    POSTINGSPTR posting = treesearch(t.db().tree, 1, word);
    if (it == inserted.end()) {
      EXPECT_EQ(posting, KEYNOTFOUND) << word;
    } else {
      ASSERT_NE(posting, KEYNOTFOUND) << word;
      EXPECT_EQ(readPostingCount(t.db().postings, posting), it->second) << word;
    }
  }
}

}  // namespace
}  // namespace ftindex
