/*
 * Checks the leaf scan and the in-order walk by turning what they visit into one string, so that
 * order, levels and separators are compared at once. Some trees grow through ordinary inserts at a
 * small page size, which makes them split after a few words. Others are written page by page, to
 * get shapes that inserting would not give: leaves without entries and pointers that form cycles.
 * Both walks run over the same tree, because the scan follows the leaf chain while the in-order
 * walk follows child pointers, and damage to one may leave the other intact.
 */
#include "btree/traverse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "btree/treeinsert.h"
#include "btree/treeiterator.h"
#include "support/pages.h"
#include "support/treefile.h"

// In the namespace of the test support, whose pages and files these tests build.
namespace ftindex::testing {
namespace {


// What the leaf scan visits, in order: each key with the number of documents in its list.
std::string scanned(TreeFile& t) {
  std::string keys;
  EXPECT_TRUE(scanTree(t.store(), [&](std::string_view key, POSTINGSPTR posting) {
                // Looking up the list through the offset passed in also checks that the scan hands
                // over the right posting for the key. The copy into a string supplies the
                // terminating null that %s needs and a string_view does not promise.
                keys += format("%s:%zu ", std::string(key).c_str(), t.lists.documents(posting).size());
              }).ok());
  return keys;
}

// What the in-order walk meets, in order: a leaf as "LEVEL[its keys]", a separator as
// "LEVEL:separator".
std::string walked(TreeFile& t) {
  std::string visits;
  walkInOrder(t.store(), 1, 0,
              InOrderVisitor{[&](const PageHdr& leaf, int level) {
                               visits += format("%d[", level);
                               for (const KeyRecord& e : leaf.KeyList) visits += e.StoredKey + " ";
                               // Drops the space after the last key. Without the check an empty
                               // leaf would lose its opening bracket instead of showing as "[]".
                               if (!leaf.KeyList.empty()) visits.pop_back();
                               visits += "] ";
                             },
                             [&](std::string_view separator, int level) {
                               visits += format("%d:%s ", level, std::string(separator).c_str());
                             }});
  return visits;
}

TEST(Traverse, ScanAndInOrderWalk) {
  struct Case {
    const char* what;
    int pageSize;
    std::vector<std::string> words;
    std::string scan;
    std::string tree;
  };
  // With 64-byte pages the fourth four-letter word splits a leaf two and two, and the last key
  // kept on the left is copied up, so "bees" shows both in a leaf and as a separator. With ten
  // words, "jays" splits the last leaf and gives the root the separators bees, dogs, fish and
  // hens. The root then splits too: it keeps bees on the left, and dogs moves up rather than being
  // copied, so it is a separator at level 0 only.
  const Case cases[] = {
      {"empty tree", 256, {}, "", "0[] "},
      {"one key", 256, {"apple"}, "apple:1 ", "0[apple] "},
      {"one leaf", 256, {"pear", "apple", "plum"}, "apple:1 pear:1 plum:1 ", "0[apple pear plum] "},
      {"first root split",
       64,
       {"ants", "bees", "cats", "dogs"},
       "ants:1 bees:1 cats:1 dogs:1 ",
       "1[ants bees] 0:bees 1[cats dogs] "},
      {"three levels",
       64,
       {"ants", "bees", "cats", "dogs", "eels", "fish", "gnus", "hens", "ibex", "jays"},
       "ants:1 bees:1 cats:1 dogs:1 eels:1 fish:1 gnus:1 hens:1 ibex:1 jays:1 ",
       "2[ants bees] 1:bees 2[cats dogs] 0:dogs 2[eels fish] 1:fish 2[gnus hens] 1:hens 2[ibex jays] "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeFile t(c.pageSize);
    TEXTPTR doc = 0;
    // The words of a case are distinct and each is inserted once, with offsets 10, 20 and so on,
    // hence the count of 1 after every key.
    for (const std::string& w : c.words) t.insert(w, doc += 10);
    EXPECT_EQ(scanned(t), c.scan);
    EXPECT_EQ(walked(t), c.tree);
  }
}

TEST(Traverse, ScanCountsADocumentListedTwice) {
  TreeFile t;
  t.insert("apple", 7);
  t.insert("apple", 7);
  EXPECT_EQ(scanned(t), "apple:2 ");
}

// Leaves without entries, at the start, inside and at the end of the chain, under separators that
// no leaf holds: what removal leaves behind.
TEST(Traverse, EmptyLeavesArePassedThrough) {
  TreeFile t(64);
  // The chain runs 3, 2, 5, 4, which is key order but not page order. Only page 2 has an entry.
  testing::writePages(t.store(), {nonLeafPage(1, {child(3, "bees"), child(2, "dogs"), child(5, "fish")}, 4),
                                  leafPage(2, {entry("cats", 400)}, 5), leafPage(3, {}, 2), leafPage(4, {}),
                                  leafPage(5, {}, 4)});
  // The scan string counts the documents of each entry, so the list at the offset used by "cats"
  // has to exist.
  t.lists.put(400, {10});
  EXPECT_EQ(scanned(t), "cats:1 ");
  EXPECT_EQ(walked(t), "1[] 0:bees 1[cats] 0:dogs 1[] 0:fish 1[] ");
  TreeIterator entries(t.store());
  // "ants" and "bees" both descend to empty page 3, since a key equal to a separator goes left,
  // and must move along the chain to "cats".
  for (const char* key : {"ants", "bees", "cats"}) {
    entries.seek(key);
    ASSERT_TRUE(entries.valid()) << key;
    EXPECT_EQ(entries.key(), "cats");
    entries.next();
    EXPECT_FALSE(entries.valid()) << key;
  }
  // "cow" and "dogs" land in page 2 past its only entry, "eels" in page 5 and "zebra" in page 4.
  // No entry follows in any of these, and running off the end of the chain is not an error.
  for (const char* key : {"cow", "dogs", "eels", "zebra"}) {
    entries.seek(key);
    EXPECT_FALSE(entries.valid()) << key;
    EXPECT_TRUE(entries.status().ok()) << key;
  }
}

TEST(Traverse, DamagedPointersEndTheWalksInsteadOfLooping) {
  // The page each walk reaches a second time, where it ends as corrupted; 0 where it ends well.
  struct Case {
    const char* what;
    std::vector<PageHdr> pages;
    PAGENO reachedAgain[2];  // the leaf scan, the in-order walk
  };
  // The first two cases damage only the leaf chain, which the in-order walk never follows. In the
  // last, the scan descends to page 2 once and finds no next leaf, while the in-order walk enters
  // page 2 through both pointers. Not const, because the pages are moved out below.
  Case cases[] = {
      {"leaf chained to itself", {leafPage(1, {entry("a", 400)}, 1)}, {1, 0}},
      {"two leaves chained to each other",
       {nonLeafPage(1, {child(2, "m")}, 3), leafPage(2, {entry("a", 400)}, 3),
        leafPage(3, {entry("z", 408)}, 2)},
       {2, 0}},
      {"root its own child", {nonLeafPage(1, {child(1, "m")}, 1)}, {1, 1}},
      {"one child under two pointers",
       {nonLeafPage(1, {child(2, "m")}, 2), leafPage(2, {entry("a", 400)})},
       {0, 2}},
  };
  // Same order as the two elements of reachedAgain, which the loop below indexes together with
  // this array.
  const std::function<Status(TreeFile&)> walks[] = {
      [](TreeFile& t) { return scanTree(t.store(), [](std::string_view, POSTINGSPTR) {}); },
      [](TreeFile& t) {
        const InOrderVisitor nothing{[](const PageHdr&, int) {}, [](std::string_view, int) {}};
        return statusOf([&] { walkInOrder(t.store(), 1, 0, nothing); });
      },
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new file for each case, so that no page of an earlier damaged tree remains.
    TreeFile t;
    testing::writePages(t.store(), std::move(c.pages));
    for (int w = 0; w < 2; ++w) {
      const Status ended = c.reachedAgain[w] == 0
                               ? Status()
                               : Status::corrupted(Status::Condition::PageCorrupted, {.where = c.reachedAgain[w]});
      EXPECT_EQ(walks[w](t), ended) << (w == 0 ? "leaf scan" : "in-order walk");
    }
  }
}

}  // namespace
}  // namespace ftindex::testing
