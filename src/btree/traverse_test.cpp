#include "btree/traverse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "btree/treeinsert.h"
#include "btree/treeiterator.h"
#include "console/printers.h"
#include "postings/postinglist.h"
#include "support/pages.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::child;
using testing::entry;
using testing::expectFatal;
using testing::leafPage;
using testing::nonLeafPage;
using testing::TestDb;

// What P prints after its heading: each key with the length of its list.
std::string scanOutput(TestDb& t) {
  EXPECT_TRUE(scanTree(t.db().tree, [&](std::string_view key, POSTINGSPTR posting) {
                printOcc(t.out(), t.db(), key, posting);
              }).ok());
  return t.output();
}

// What T prints after its heading.
std::string treeOutput(TestDb& t) {
  PrintTreeInOrder(t.out(), t.db().tree, 1, 0);
  return t.output();
}

std::string blanks(int levels) { return std::string(15 * levels, ' '); }

TEST(Traverse, ScanAndInOrderPrint) {
  struct Case {
    const char* what;
    int pageSize;
    std::vector<std::string> words;
    std::string scan;
    std::string tree;
  };
  const Case cases[] = {
      {"empty tree", 256, {}, "", "(0) \n"},
      {"one key", 256, {"apple"}, "apple:1\n", "apple (1) \n"},
      {"one leaf",
       256,
       {"pear", "apple", "plum"},
       "apple:1\npear:1\nplum:1\n",
       "apple ... plum (3) \n"},
      {"first root split",
       64,
       {"ants", "bees", "cats", "dogs"},
       "ants:1\nbees:1\ncats:1\ndogs:1\n",
       blanks(1) + "ants ... bees (2) \n" + "bees \n" + blanks(1) + "cats ... dogs (2) \n"},
      {"three levels",
       64,
       {"ants", "bees", "cats", "dogs", "eels", "fish", "gnus", "hens", "ibex", "jays"},
       "ants:1\nbees:1\ncats:1\ndogs:1\neels:1\nfish:1\ngnus:1\nhens:1\nibex:1\njays:1\n",
       blanks(2) + "ants ... bees (2) \n" +      //
           blanks(1) + "bees \n" +               //
           blanks(2) + "cats ... dogs (2) \n" +  //
           "dogs \n" +                           //
           blanks(2) + "eels ... fish (2) \n" +  //
           blanks(1) + "fish \n" +               //
           blanks(2) + "gnus ... hens (2) \n" +  //
           blanks(1) + "hens \n" +               //
           blanks(2) + "ibex ... jays (2) \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDb t(c.pageSize);
    TEXTPTR doc = 0;
    for (const std::string& w : c.words) InsertTree(t.db(), w, doc += 10);
    EXPECT_EQ(scanOutput(t), c.scan);
    EXPECT_EQ(treeOutput(t), c.tree);
  }
}

TEST(Traverse, ScanCountsADocumentListedTwice) {
  TestDb t;
  InsertTree(t.db(), "apple", 7);
  InsertTree(t.db(), "apple", 7);
  EXPECT_EQ(scanOutput(t), "apple:2\n");
}

// Leaves without entries, at the start, inside and at the end of the chain, under separators that
// no leaf holds: what removal leaves behind.
TEST(Traverse, EmptyLeavesArePassedThrough) {
  TestDb t(64);
  testing::writePages(t.db(), {nonLeafPage(1, {child(3, "bees"), child(2, "dogs"), child(5, "fish")}, 4),
                               leafPage(2, {entry("cats", 400)}, 5), leafPage(3, {}, 2), leafPage(4, {}),
                               leafPage(5, {}, 4)});
  ASSERT_EQ(CreatePosting(t.db().postings, 10), 400);
  EXPECT_EQ(scanOutput(t), "cats:1\n");
  EXPECT_EQ(treeOutput(t), "(0) \nbees \n" + blanks(1) + "cats (1) \ndogs \n(0) \nfish \n(0) \n");
  TreeIterator entries(t.db().tree, "test");
  for (const char* key : {"ants", "bees", "cats"}) {
    entries.seek(key);
    ASSERT_TRUE(entries.valid()) << key;
    EXPECT_EQ(entries.key(), "cats");
    entries.next();
    EXPECT_FALSE(entries.valid()) << key;
  }
  for (const char* key : {"cow", "dogs", "eels", "zebra"}) {
    entries.seek(key);
    EXPECT_FALSE(entries.valid()) << key;
    EXPECT_TRUE(entries.status().ok()) << key;
  }
}

TEST(Traverse, DamagedPointersEndTheWalksInsteadOfLooping) {
  struct Case {
    const char* what;
    std::vector<PageHdr> pages;
    bool ends[2];  // the leaf scan, the in-order print
  };
  Case cases[] = {
      {"leaf chained to itself", {leafPage(1, {entry("a", 400)}, 1)}, {true, false}},
      {"two leaves chained to each other",
       {nonLeafPage(1, {child(2, "m")}, 3), leafPage(2, {entry("a", 400)}, 3),
        leafPage(3, {entry("z", 408)}, 2)},
       {true, false}},
      {"root its own child", {nonLeafPage(1, {child(1, "m")}, 1)}, {true, true}},
      {"one child under two pointers",
       {nonLeafPage(1, {child(2, "m")}, 2), leafPage(2, {entry("a", 400)})},
       {false, true}},
  };
  const std::function<void(TestDb&)> walks[] = {
      [](TestDb& t) {
        raiseUnlessOk(scanTree(t.db().tree, [&](std::string_view key, POSTINGSPTR) {
          std::fprintf(t.out(), "%.*s\n", static_cast<int>(key.size()), key.data());
        }));
      },
      [](TestDb& t) { PrintTreeInOrder(t.out(), t.db().tree, 1, 0); },
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDb t;
    testing::writePages(t.db(), std::move(c.pages));
    for (int w = 0; w < 2; ++w) {
      if (c.ends[w]) {
        Fatal fatal = expectFatal([&] { walks[w](t); });
        EXPECT_EQ(fatal.status, -1);
        EXPECT_EQ(fatal.message.rfind("FetchPage: corrupted Page ", 0), 0u) << fatal.message;
      } else {
        walks[w](t);
      }
    }
  }
}

}  // namespace
}  // namespace ftindex
