/*
 * Runs RemoveFromTree on small trees built by hand and compares the whole tree file, byte for
 * byte, with an image put together from the expected pages. The posting lists are faked: a test
 * sets what a removal leaves behind and reads back what was asked of them. The usual order is to
 * write the tree, snapshot the file, remove, then compare, so the snapshot has to follow the last
 * write of the setup.
 */
#include "btree/treeremove.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "btree/pagestore.h"
#include "btree/treesearch.h"
#include "support/pages.h"
#include "support/testdb.h"
#include "util/fault.h"

namespace ftindex {
namespace {

using testing::child;
using testing::entry;
using testing::expectFatal;
using testing::leafPage;
using testing::nonLeafPage;
using testing::pageImage;
using testing::TestDb;

// Page p begins at byte (p - 1) * 64, so page 2 is at 64 and page 3 at 128; the offsets of the
// damage cases rest on this.
constexpr int kPageSize = 64;

// Posting lists as a test sets them up: each removal leaves `left` offsets, and a list it leaves
// moves to `movedTo` when that is set; every request is recorded.
struct FakeLists : PostingRemoval {
  // At the default of zero, a removal that is not refused empties its list.
  NUMPTRS left = 0;
  std::optional<POSTINGSPTR> movedTo;
  // When set, it wins over `left` and `movedTo`, and the caller's offset stays as it was.
  std::optional<Status> refusal;
  struct Request {
    POSTINGSPTR list;
    TEXTPTR low, high;
  };
  std::vector<Request> asked;

  Result<NUMPTRS> remove(POSTINGSPTR* pptr, TEXTPTR low, TEXTPTR high) override {
    // Recorded before anything is decided, so refused requests count too, and the offset kept is
    // the one the leaf held.
    asked.push_back({*pptr, low, high});
    if (refusal) return *refusal;
    if (left == 0)
      *pptr = KEYNOTFOUND;
    else if (movedTo)
      *pptr = *movedTo;
    return left;
  }
};

// Root 1 over leaf 3 (ants bees cats) and leaf 2 (dogs eels).
std::vector<PageHdr> twoLeaves() {
  // In page number order, so index 1 is page 2; in key order leaf 3 comes first.
  return {nonLeafPage(1, {child(3, "cats")}, 2), leafPage(2, {entry("dogs", 424), entry("eels", 432)}),
          leafPage(3, {entry("ants", 400), entry("bees", 408), entry("cats", 416)}, 2)};
}

PageHdr pageOf(const std::vector<PageHdr>& pages, PAGENO num) {
  for (const PageHdr& page : pages)
    if (page.PgNum == num) return page;
  return {};
}

// The tree of `pages` written into a fresh database; with `strayFill`, every leaf has a byte
// other than '0' in its fill, so that it is not stored as a flush stores it.
void writeTree(TestDb& t, const std::vector<PageHdr>& pages, bool strayFill) {
  // The pages go in first, because the stray byte overwrites the last byte of a leaf: for page 3
  // that is 192 - 1 = 191.
  testing::writePages(t.db(), pages);
  if (strayFill)
    for (const PageHdr& page : pages)
      if (page.isLeaf()) t.db().tree.file().writeAt(pageOffset(t.db().tree, page.PgNum + 1) - 1, "Z", 1);
}

// The file `before`, holding the tree `from`, with each page that `to` changes as encoding it
// gives it.
std::string treeImage(const std::string& before, const std::vector<PageHdr>& from, const std::vector<PageHdr>& to) {
  std::string image;
  // Counts on `to` holding the pages 1 to n without a gap, since its size is taken as the last
  // page number.
  for (PAGENO p = 1; p <= static_cast<PAGENO>(to.size()); ++p) {
    const std::string page = pageImage(pageOf(to, p), kPageSize);
    // An unchanged page keeps its bytes from `before`, stray fill included, while a changed one
    // must be exactly as encoded. A write to the wrong leaf, or one that left the stray byte in
    // place, would show as a difference.
    image += page == pageImage(pageOf(from, p), kPageSize) ? before.substr((p - 1) * kPageSize, kPageSize) : page;
  }
  return image;
}

TEST(RemoveFromTree, AnEmptiedListTakesItsEntryOutAsEncodingTheOthersWouldStoreThem) {
  const struct {
    std::vector<std::string> removed;  // in order
    std::vector<PageHdr> expected;
  } cases[] = {
      {{"ants"}, {nonLeafPage(1, {child(3, "cats")}, 2), leafPage(2, {entry("dogs", 424), entry("eels", 432)}),
                  leafPage(3, {entry("bees", 408), entry("cats", 416)}, 2)}},
      {{"bees"}, {nonLeafPage(1, {child(3, "cats")}, 2), leafPage(2, {entry("dogs", 424), entry("eels", 432)}),
                  leafPage(3, {entry("ants", 400), entry("cats", 416)}, 2)}},
      // The separator stays in the root, where it still bounds leaf 3.
      {{"cats"}, {nonLeafPage(1, {child(3, "cats")}, 2), leafPage(2, {entry("dogs", 424), entry("eels", 432)}),
                  leafPage(3, {entry("ants", 400), entry("bees", 408)}, 2)}},
      {{"eels", "dogs"}, {nonLeafPage(1, {child(3, "cats")}, 2), leafPage(2, {}),
                          leafPage(3, {entry("ants", 400), entry("bees", 408), entry("cats", 416)}, 2)}},
      {{"bees", "cats", "ants"},
       {nonLeafPage(1, {child(3, "cats")}, 2), leafPage(2, {entry("dogs", 424), entry("eels", 432)}),
        leafPage(3, {}, 2)}},
  };
  for (const auto& c : cases) {
    for (bool strayFill : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.removed.front() << "... stray fill " << strayFill);
      TestDb t(kPageSize);
      writeTree(t, twoLeaves(), strayFill);
      const std::string before = t.file(BTREEFILE);
      FakeLists lists;
      // `left` stays 0, so each call takes an entry out; in the cases with several keys the later
      // removals work on a leaf already shortened.
      for (const std::string& key : c.removed) ASSERT_TRUE(RemoveFromTree(t.db().tree, lists, key, 5, 9).ok());
      EXPECT_EQ(t.file(BTREEFILE), treeImage(before, twoLeaves(), c.expected));
      ASSERT_EQ(lists.asked.size(), c.removed.size());
      EXPECT_EQ(lists.asked[0].low, 5);
      EXPECT_EQ(lists.asked[0].high, 9);
      // The lookup of "cats" still follows its separator to leaf 3 and has to miss there, even
      // when that leaf is empty.
      for (const std::string& key : c.removed) EXPECT_EQ(treesearch(t.db().tree, 1, key), KEYNOTFOUND) << key;
    }
  }
}

TEST(RemoveFromTree, TheLeafIsWrittenOnlyWhenTheListMoved) {
  for (bool strayFill : {false, true}) {
    SCOPED_TRACE(strayFill);
    TestDb t(kPageSize);
    writeTree(t, twoLeaves(), strayFill);
    const std::string before = t.file(BTREEFILE);
    FakeLists lists;
    lists.left = 3;
    // Counting starts after the setup's own writes. The file comparison alone would miss a leaf
    // rewritten with the same bytes, which is what a needless write gives without stray fill.
    io::fault::countWrites();
    ASSERT_TRUE(RemoveFromTree(t.db().tree, lists, "dogs", 0, 1).ok());
    EXPECT_EQ(io::fault::writes(), 0u);
    io::fault::disarm();
    EXPECT_EQ(t.file(BTREEFILE), before);

    // `left` is still 3, so the list counts as moved, not emptied.
    lists.movedTo = 999;
    ASSERT_TRUE(RemoveFromTree(t.db().tree, lists, "eels", 0, 1).ok());
    std::vector<PageHdr> expected = twoLeaves();
    expected[1] = leafPage(2, {entry("dogs", 424), entry("eels", 999)});
    // `before` still serves as the base, because the first removal changed nothing.
    EXPECT_EQ(t.file(BTREEFILE), treeImage(before, twoLeaves(), expected));
  }
}

TEST(RemoveFromTree, AKeyIsFoundByKeyValueAndOneNotInTheTreeChangesNothing) {
  TestDb t(kPageSize);
  testing::writePages(t.db(), {leafPage(1, {entry("interest", 400), entry("zebra", 408)})});
  const std::string before = t.file(BTREEFILE);
  FakeLists lists;
  // These fall before both entries, after both, and, with "interes", one character short of a
  // stored key.
  for (const char* absent : {"cow", "a", "zebras", "interes"}) {
    SCOPED_TRACE(absent);
    io::fault::countWrites();
    EXPECT_TRUE(RemoveFromTree(t.db().tree, lists, absent, 0, 100).ok());
    EXPECT_EQ(io::fault::writes(), 0u);
    io::fault::disarm();
  }
  EXPECT_TRUE(lists.asked.empty());
  EXPECT_EQ(t.file(BTREEFILE), before);
  // Only the first eight characters count, so this finds the entry of "interest".
  ASSERT_TRUE(RemoveFromTree(t.db().tree, lists, "interesting", 0, 100).ok());
  ASSERT_EQ(lists.asked.size(), 1u);
  EXPECT_EQ(lists.asked[0].list, 400);
  EXPECT_EQ(t.file(BTREEFILE), pageImage(leafPage(1, {entry("zebra", 408)}), kPageSize));
}

TEST(RemoveFromTree, ARefusalOfTheListsIsReturnedWithNothingWritten) {
  TestDb t(kPageSize);
  writeTree(t, twoLeaves(), false);
  const std::string before = t.file(BTREEFILE);
  FakeLists lists;
  // `left` is 0 here too, so the entry of "bees" would go if the count were looked at before the
  // status.
  lists.refusal = Status::refused("POSTINGSFILE is full\n");
  EXPECT_EQ(RemoveFromTree(t.db().tree, lists, "bees", 0, 1).message(), "POSTINGSFILE is full\n");
  EXPECT_EQ(t.file(BTREEFILE), before);
}

TEST(RemoveFromTree, DamageOnTheWayDownEndsTheRunBeforeAListIsAsked) {
  const struct {
    const char* what;
    int64_t offset;  // of the byte or word damaged
    std::string bytes;
    int status;
    std::string message;
  } cases[] = {
      {"illegal page type", 64, "X", -2, "RemoveFromTree: Illegal PageType:Xin page# 2 - aborting\n"},
      {"child out of range", 17, testing::le32(9), -1,
       "FetchPage: Pagenum 9 out of range (1,3)\nFetchPage: corrupted Page 9\n"},
      {"page stored under another number", 128 + 1, testing::le32(7), -1, "FetchPage: corrupted Page 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDb t(kPageSize);
    writeTree(t, twoLeaves(), false);
    // Written straight to the file, and before the snapshot, so the comparison at the end shows
    // only what the removal did.
    t.db().tree.file().writeAt(c.offset, c.bytes.data(), c.bytes.size());
    const std::string before = t.file(BTREEFILE);
    FakeLists lists;
    // The key has to lead the descent to the damage. "dogs" sorts after the separator "cats" and
    // goes to page 2, whose type byte is at 64; "ants" follows the root's first entry, whose child
    // number is at 17, to page 3, whose own number is at 129.
    const std::string key = c.offset == 64 ? "dogs" : "ants";
    const Fatal fatal = expectFatal([&] { (void)RemoveFromTree(t.db().tree, lists, key, 0, 1); });
    EXPECT_EQ(fatal.status, c.status);
    EXPECT_EQ(fatal.message, c.message);
    EXPECT_TRUE(lists.asked.empty());
    EXPECT_EQ(t.file(BTREEFILE), before);
  }
}

}  // namespace
}  // namespace ftindex
