#include "btree/treesearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pages.h"
#include "support/treefile.h"
#include "util/le.h"

// In the namespace of the test support, whose pages and files these tests build.
namespace ftindex::testing {
namespace {


TEST(FindInsertionPosition, PositionAndFoundFlag) {
  const std::vector<KeyRecord> entries = {entry("cat", 0), entry("dog", 0), entry("eel", 0)};
  struct Case {
    const char* key;
    int position;
    int found;
  };
  const Case cases[] = {
      {"ant", 0, 0}, {"cat", 1, 1}, {"cow", 1, 0}, {"dog", 2, 1}, {"eel", 3, 1}, {"fox", 3, 0},
  };
  for (const Case& c : cases) {
    int found = -1;
    EXPECT_EQ(FindInsertionPosition(KeyOrder::ByKeyValue, entries, c.key, &found), c.position) << c.key;
    EXPECT_EQ(found, c.found) << c.key;
  }
  int found = -1;
  EXPECT_EQ(FindInsertionPosition(KeyOrder::ByKeyValue, {}, "ant", &found), 0);
  EXPECT_EQ(found, 0);
}

// The child `FindPageNumOfChild` chooses for `key` in `page`, read from its encoded bytes.
PAGENO childOf(const PageHdr& page, const char* key) {
  std::vector<unsigned char> bytes(256);
  encodePage(page, bytes.data(), bytes.size());
  return FindPageNumOfChild(PageReader(bytes.data(), bytes.size()), SearchKey(key, KeyOrder::ByKeyValue));
}

TEST(FindPageNumOfChild, KeyEqualToASeparatorGoesLeft) {
  const PageHdr page = nonLeafPage(1, {child(3, "dog"), child(5, "fox")}, 2);
  EXPECT_EQ(childOf(page, "dog"), 3);
  EXPECT_EQ(childOf(page, "cat"), 3);
  EXPECT_EQ(childOf(page, "dogs"), 5);
  EXPECT_EQ(childOf(page, "fox"), 5);
  EXPECT_EQ(childOf(page, "gnu"), 2);
  EXPECT_EQ(childOf(nonLeafPage(4, {}, 7), "dog"), 7);
}

// Root 1 over leaves 3 (cat, dog) and 2 (dogs, eel).
void writeTwoLeafTree(PageStore& store) {
  writePages(store, {nonLeafPage(1, {child(3, "dog")}, 2),
                     leafPage(2, {entry("dogs", 416), entry("eel", 424)}),
                     leafPage(3, {entry("cat", 400), entry("dog", 408)}, 2)});
}

TEST(TreeSearch, FindsPostingOffsetsFromTheRootDown) {
  TreeFile t;
  writeTwoLeafTree(t.store());
  struct Case {
    const char* key;
    POSTINGSPTR posting;
  };
  const Case cases[] = {
      {"cat", 400},          {"dog", 408},          {"dogs", 416},
      {"eel", 424},          {"ant", KEYNOTFOUND},  {"cow", KEYNOTFOUND},
      {"dogsled", KEYNOTFOUND}, {"fox", KEYNOTFOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(treesearch(t.store(), 1, c.key), c.posting) << c.key;
}

TEST(TreeSearch, DamageBehindTheEntryItNeedsIsMetOnAPageThatChangedSinceItWasChecked) {
  // Leaf 3 is known to be in flushed form once a search read it; then the key length of its second
  // entry is made to run past the page, by a write that goes past the store (as a transaction
  // undone writes). A search that needs only the first entry must still find the page damaged.
  TreeFile t;
  writeTwoLeafTree(t.store());
  EXPECT_EQ(treesearch(t.store(), 1, "cat"), 400);
  const unsigned char longKey = 0x7f;
  const int64_t secondKeyLengthTop = 17 + (KEYOVERHEAD + 3) + 3;
  t.store().file().writeAt(pageOffset(t.store(), 3) + secondKeyLengthTop, &longKey, 1);
  EXPECT_EQ(statusOf([&] { treesearch(t.store(), 1, "cat"); }),
            Status::corrupted(Status::Condition::PageCorrupted, {.where = 3}));
}

TEST(TreeSearch, TheRouteKeptOfAPageGivesWayToEveryChangeOfIt) {
  // Searches pass root 1 often enough for its route to be kept; each way of changing the root
  // then sends the next search where the page as it is now leads: a flush, an edit in place, a
  // write past the store (as a transaction undone writes).
  TreeFile t;
  PageStore& store = t.store();
  writeTwoLeafTree(store);
  for (int k = 0; k < 3; ++k) ASSERT_EQ(treesearch(store, 1, "cat"), 400);
  ASSERT_TRUE(store.route(1));

  FlushPage(store, nonLeafPage(1, {child(3, "cow")}, 2));  // "dog" now leads to leaf 2
  EXPECT_FALSE(store.route(1));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(treesearch(store, 1, "dog"), KEYNOTFOUND) << k;
  EXPECT_EQ(treesearch(store, 1, "eel"), 424);
  ASSERT_TRUE(store.route(1));

  const int64_t firstChild = pageOffset(store, 1) + PAGEHEADERSIZE;
  io::put32(store.editInPlace(firstChild, 4), 2);  // both ways to leaf 2
  EXPECT_FALSE(store.route(1));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(treesearch(store, 1, "cat"), KEYNOTFOUND) << k;
  ASSERT_TRUE(store.route(1));

  const unsigned char toLeaf3[4] = {3, 0, 0, 0};
  store.file().writeAt(firstChild, toLeaf3, 4);
  EXPECT_FALSE(store.route(1));
  EXPECT_EQ(treesearch(store, 1, "cat"), 400);
}

TEST(TreeSearch, OnlyTheFirstEightCharactersCount) {
  TreeFile t;
  writePages(t.store(), {leafPage(1, {entry("interest", 400)})});
  EXPECT_EQ(treesearch(t.store(), 1, "interesting"), 400);
  EXPECT_EQ(treesearch(t.store(), 1, "interes"), KEYNOTFOUND);
}

TEST(TreeSearch, FreshTreeHoldsNothing) {
  TreeFile t;
  for (const char* key : {"", "a", "zebra", "interesting"})
    EXPECT_EQ(treesearch(t.store(), 1, key), KEYNOTFOUND) << key;
}

TEST(TreeSearch, NonLeafWithoutEntriesLeadsToItsFinalPointer) {
  // Page 2, a leaf that is no part of the tree, holds the key too: a search that went there would
  // find the wrong offset.
  TreeFile t;
  writePages(t.store(), {nonLeafPage(1, {}, 3), leafPage(2, {entry("eel", 999)}),
                         leafPage(3, {entry("eel", 400)})});
  EXPECT_EQ(treesearch(t.store(), 1, "eel"), 400);
}

TEST(TreeSearch, IllegalPageTypeEndsTheRun) {
  TreeFile t;
  writeTwoLeafTree(t.store());
  const char bad = 'X';
  t.store().file().writeAt(pageOffset(t.store(), 2), &bad, 1);
  EXPECT_EQ(treesearch(t.store(), 1, "dog"), 408);  // the path to page 3 does not meet it
  EXPECT_EQ(statusOf([&] { treesearch(t.store(), 1, "eel"); }),
            Status::aborted(Status::Condition::IllegalPageType,
                            {.operation = "treesearch", .where = 2, .number = 'X'}));
}

TEST(TreeSearch, DamagedChildPointersEndTheRunAsCorrupted) {
  struct Case {
    const char* what;
    std::vector<PageHdr> pages;
    Status raised;
  };
  Case cases[] = {
      {"root is its own child", {nonLeafPage(1, {child(1, "m")}, 1)},
       Status::corrupted(Status::Condition::PageCorrupted, {.where = 1})},
      {"two pages pointing at each other",
       {nonLeafPage(1, {child(2, "m")}, 2), nonLeafPage(2, {}, 1)},
       Status::corrupted(Status::Condition::PageCorrupted, {.where = 1})},
      {"child past the end of the file",
       {nonLeafPage(1, {child(9, "m")}, 9)},
       Status::corrupted(Status::Condition::PageOutOfRange, {.where = 9, .other = 1})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeFile t;
    writePages(t.store(), std::move(c.pages));
    EXPECT_EQ(statusOf([&] { treesearch(t.store(), 1, "dog"); }), c.raised);
  }
}

}  // namespace
}  // namespace ftindex::testing
