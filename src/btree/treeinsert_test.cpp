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
#include "support/pages.h"
#include "support/treefile.h"

namespace ftindex {
namespace {

using testing::child;
using testing::describe;
using testing::entry;
using testing::leafPage;
using testing::nonLeafPage;
using testing::TreeFile;

// Walks the whole tree from the root and checks what every page must keep: its entries in
// ascending key order within the bounds its parents set (greater than the separator to its left,
// at most the one to its right), a stored size that matches its entries and fits a page, all
// leaves at one depth and none empty but a root, every page of the file reached exactly once,
// and the leaf chain running through the leaves left to right and ending at the last.
class TreeCheck {
 public:
  explicit TreeCheck(PageStore& store) : store_(store), reached_(FindNumPagesInTree(store) + 1, false) {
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
    PageHdr page = FetchPage(store_, pgNum);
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
    if (page.NumBytes != recomputed.NumBytes || page.NumBytes > store_.pageSize())
      fail(page.PgNum, format("stores %d bytes, has %d", page.NumBytes, recomputed.NumBytes));
    for (size_t k = 0; k < page.KeyList.size(); ++k) {
      const std::string& key = page.KeyList[k].StoredKey;
      const KeyOrder order = store_.keyOrder();
      if (k > 0 && CompareKeys(order, page.KeyList[k - 1].StoredKey, key) != kKeyBefore)
        fail(page.PgNum, "has " + key + " out of order");
      if ((lo && CompareKeys(order, key, *lo) != kKeyAfter) || (hi && CompareKeys(order, key, *hi) == kKeyAfter))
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

  PageStore& store_;
  std::vector<bool> reached_;
  std::vector<PAGENO> leaves_;
  PAGENO nextLeaf_ = NONEXTLEAF;
  std::vector<std::string> keys_;
  int leafDepth_ = 0;
  std::string failure_;
};

std::string pageOf(TreeFile& t, PAGENO page) { return describe(FetchPage(t.store(), page)); }

// The refusal of `key` for the reason `why`.
Status refusal(Status::Condition why, const std::string& key) { return Status::refused(why, {.key = key}); }

// Ten words of four letters in ascending order. With 64-byte pages a page holds three of them.
const std::vector<std::string> kTenWords = {"ants", "bees", "cats", "dogs", "eels",
                                            "fish", "gnus", "hens", "ibex", "jays"};

void insertAll(TreeFile& t, const std::vector<std::string>& words) {
  TEXTPTR doc = 0;
  for (const std::string& w : words) t.insert(w, doc += 10);
}

TEST(InsertTree, FirstWordGetsTheFirstList) {
  TreeFile t;
  EXPECT_TRUE(t.insert("zebra", 0).ok());
  EXPECT_EQ(pageOf(t, 1), "L #1 bytes 30 keys 1 next -3: zebra@400");
  EXPECT_EQ(t.lists.held(), (std::map<POSTINGSPTR, std::vector<TEXTPTR>>{{400, {0}}}));
}

TEST(InsertTree, FirstRootSplitKeepsTheRootAtPageOne) {
  TreeFile t(64);
  insertAll(t, {"ants", "bees", "cats", "dogs"});
  EXPECT_EQ(FindNumPagesInTree(t.store()), 3);
  EXPECT_EQ(pageOf(t, 1), "N #1 bytes 29 keys 1 final 2: 3<=bees");
  EXPECT_EQ(pageOf(t, 3), "L #3 bytes 41 keys 2 next 2: ants@400 bees@408");
  EXPECT_EQ(pageOf(t, 2), "L #2 bytes 41 keys 2 next -3: cats@416 dogs@424");
  EXPECT_TRUE(TreeCheck(t.store()).result());
}

TEST(InsertTree, FileGrowsOnePagePerSplitAndOneMorePerRootSplit) {
  // The 4th word splits the root leaf (+1) and grows a root (+1); the 6th and 8th split a leaf;
  // the 10th splits a leaf, then the full root above it (+1 each), and grows a root (+1).
  const PAGENO pagesAfter[] = {1, 1, 1, 3, 3, 4, 4, 5, 5, 8};
  TreeFile t(64);
  for (size_t i = 0; i < kTenWords.size(); ++i) {
    t.insert(kTenWords[i], static_cast<TEXTPTR>(i));
    EXPECT_EQ(FindNumPagesInTree(t.store()), pagesAfter[i]) << "after " << kTenWords[i];
    EXPECT_EQ(t.bytes().size() % 64, 0u);
    ASSERT_TRUE(TreeCheck(t.store()).result()) << "after " << kTenWords[i];
  }
  EXPECT_EQ(TreeCheck(t.store()).height(), 3);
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
    TreeFile t(c.pageSize);
    const std::string key(c.keyLen, 'k');
    const std::string tree = t.bytes();
    const Status inserted = t.insert(key, 0);
    if (c.refused) {
      EXPECT_EQ(inserted, refusal(Status::Condition::KeyTooLong, key));
      EXPECT_EQ(t.bytes(), tree);
      EXPECT_TRUE(t.lists.held().empty());
    } else {
      EXPECT_TRUE(inserted.ok());
      EXPECT_EQ(treesearch(t.store(), 1, key), 400);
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
    TreeFile t(c.pageSize);
    insertAll(t, c.before);
    const std::string tree = t.bytes();
    const auto lists = t.lists.held();
    EXPECT_EQ(t.insert(c.key, 0), refusal(Status::Condition::KeyDoesNotFit, c.key));
    EXPECT_EQ(t.bytes(), tree);
    EXPECT_EQ(t.lists.held(), lists);
    EXPECT_TRUE(t.insert("d", 0).ok());
    EXPECT_NE(treesearch(t.store(), 1, "d"), KEYNOTFOUND);
    EXPECT_TRUE(TreeCheck(t.store()).result());
  }
}

TEST(InsertTree, KnownWordRewritesItsLeafOnlyWhenItsListMoves) {
  // The lists' blocks hold 1, 2, 4, 8, 16 offsets: a list moves when it grows out of a full one.
  const std::set<int> movesAt = {2, 3, 5, 9};
  TreeFile t(64);
  t.insert("zebra", 0);
  const int64_t lastByte = pageOffset(t.store(), 2) - 1;
  for (int i = 2; i <= 14; ++i) {
    // A rewrite of the page puts back the fill byte that this overwrites.
    t.store().file().writeAt(lastByte, "Z", 1);
    POSTINGSPTR before = treesearch(t.store(), 1, "zebra");
    t.insert("zebra", i * 10);
    POSTINGSPTR after = treesearch(t.store(), 1, "zebra");
    const bool rewritten = t.bytes().back() == '0';
    EXPECT_EQ(rewritten, movesAt.count(i) == 1) << "insertion " << i;
    EXPECT_EQ(after != before, rewritten) << "insertion " << i;
    EXPECT_EQ(t.lists.documents(after).size(), static_cast<size_t>(i));
  }
  EXPECT_EQ(FindNumPagesInTree(t.store()), 1);
}

TEST(InsertTree, WordsOfOneKeyValueShareOneEntry) {
  TreeFile t;
  insertAll(t, {"interest", "interesting"});
  EXPECT_EQ(pageOf(t, 1), "L #1 bytes 33 keys 1 next -3: interest@408");
  EXPECT_EQ(t.lists.documents(treesearch(t.store(), 1, "interesting")), (std::vector<TEXTPTR>{10, 20}));
}

TEST(InsertTree, ARefusalOfTheListsIsReturnedWithNothingWritten) {
  // The list is asked for before any page is written, even where the page it goes into splits.
  const struct {
    const char* what;
    std::vector<std::string> before;
    std::string key;
  } cases[] = {
      {"a new key", {"ants"}, "bees"},
      {"a new key that splits the root", {"ants", "bees", "cats"}, "dogs"},
      {"a known key", {"ants", "bees"}, "bees"},
  };
  const Status full = Status::refused(Status::Condition::PostingsFull, {.number = 2, .other = 1000});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TreeFile t(64);
    insertAll(t, c.before);
    const std::string tree = t.bytes();
    const auto lists = t.lists.held();
    t.lists.refusal = full;
    EXPECT_EQ(t.insert(c.key, 99), full);
    EXPECT_EQ(t.bytes(), tree);
    EXPECT_EQ(t.lists.held(), lists);
    t.lists.refusal.reset();
    EXPECT_TRUE(t.insert(c.key, 99).ok());
    EXPECT_EQ(t.lists.documents(treesearch(t.store(), 1, c.key)).back(), 99);
    EXPECT_TRUE(TreeCheck(t.store()).result());
  }
}

TEST(InsertTree, NonLeafWithoutEntriesLeadsToItsFinalPointer) {
  // Pages 2 and 3 are what a split of a two-entry non-leaf leaves: no entries, a final pointer.
  TreeFile t(64);
  testing::writePages(
      t.store(), {nonLeafPage(1, {child(2, "m")}, 3), nonLeafPage(2, {}, 4), nonLeafPage(3, {}, 5),
               leafPage(4, {entry("ants", 400)}, 5), leafPage(5, {entry("xray", 400)})});
  insertAll(t, {"bees", "yaks", "yoyo", "zebu"});  // the last one splits page 5
  EXPECT_EQ(pageOf(t, 3), "N #3 bytes 29 keys 1 final 6: 5<=yaks");
  EXPECT_EQ(TreeCheck(t.store()).keys(),
            (std::vector<std::string>{"ants", "bees", "xray", "yaks", "yoyo", "zebu"}));
  EXPECT_TRUE(TreeCheck(t.store()).result());
}

TEST(InsertTree, IllegalPageTypeOnTheWayDownEndsTheRun) {
  TreeFile t(64);
  insertAll(t, {"ants", "bees", "cats", "dogs"});  // leaves 3 and 2 under the root
  t.store().file().writeAt(pageOffset(t.store(), 2), "X", 1);
  const auto lists = t.lists.held();
  EXPECT_EQ(statusOf([&] { t.insert("eels", 0); }),
            Status::aborted(Status::Condition::IllegalPageType,
                            {.operation = "Prop-Insertion", .where = 2, .number = 'X'}));
  EXPECT_EQ(t.lists.held(), lists);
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
  TreeFile t(64);
  std::mt19937 rng(20240611);
  const std::vector<std::string> vocabulary = mixedWords(rng, 1500);
  std::map<double, int> inserted;  // key value -> insertions accepted
  int refused = 0;
  for (int i = 0; i < 5000; ++i) {
    const std::string& word = vocabulary[rng() % vocabulary.size()];
    Status entered;
    try {
      entered = t.insert(word, i);
    } catch (const StatusError& error) {
      FAIL() << "inserting " << word << " ended the run: " << error.status().toString();
    }
    // Only a new key that lands among long neighbours may be refused.
    if (entered.ok()) {
      ++inserted[str2dbl(word)];
    } else {
      ASSERT_EQ(entered, refusal(Status::Condition::KeyDoesNotFit, word));
      ++refused;
    }
    if (i % 500 == 499) {
      ASSERT_TRUE(TreeCheck(t.store()).result()) << "after " << i + 1 << " insertions";
    }
  }

  TreeCheck check(t.store());
  ASSERT_TRUE(check.result());
  EXPECT_EQ(check.keys().size(), inserted.size());
  EXPECT_GE(check.height(), 4);
  EXPECT_LT(refused, 500);
  for (const std::string& word : vocabulary) {
    auto it = inserted.find(str2dbl(word));
    POSTINGSPTR posting = treesearch(t.store(), 1, word);
    if (it == inserted.end()) {
      EXPECT_EQ(posting, KEYNOTFOUND) << word;
    } else {
      ASSERT_NE(posting, KEYNOTFOUND) << word;
      EXPECT_EQ(t.lists.documents(posting).size(), static_cast<size_t>(it->second)) << word;
    }
  }
}

// A tree in byte order, as a unicode database keeps its words: every distinct key is an entry of
// its own however long a prefix it shares with others (here 8 to 20 bytes, where key values would
// merge them), bytes above 0x7f sort after ASCII, and the leaves hold the keys in byte order.
TEST(InsertTree, InByteOrderEveryDistinctKeyIsAnEntryInByteOrder) {
  TreeFile t(128, 2, KeyOrder::ByBytes);
  std::mt19937 rng(20270105);
  const std::vector<std::string> stems = {"interest", "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
                                          "stra\xc3\x9f" "e", "x86", "2024", "\xe6\x9d\xb1"};
  std::map<std::string, std::vector<TEXTPTR>> expected;
  for (TEXTPTR doc = 0; doc < 3000; ++doc) {
    std::string key = stems[rng() % stems.size()];
    for (size_t n = rng() % 4; n > 0; --n) key += "\xc3\xa9ing"[rng() % 5];  // the bytes of an e-acute, or letters
    ASSERT_TRUE(t.insert(key, doc).ok()) << key;
    expected[key].push_back(doc);
  }
  TreeCheck check(t.store());
  ASSERT_TRUE(check.result());
  std::vector<std::string> keys;
  for (const auto& [key, documents] : expected) {
    keys.push_back(key);
    EXPECT_EQ(t.lists.documents(treesearch(t.store(), 1, key)), documents) << key;
  }
  EXPECT_EQ(check.keys(), keys);  // std::map orders its strings by unsigned bytes, as the tree does
  EXPECT_GE(check.height(), 3);
  EXPECT_EQ(treesearch(t.store(), 1, "interes"), KEYNOTFOUND);
  EXPECT_EQ(treesearch(t.store(), 1, "interestingly"), KEYNOTFOUND);
}

}  // namespace
}  // namespace ftindex
