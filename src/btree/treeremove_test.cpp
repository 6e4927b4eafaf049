/*
 * Tests removal from the tree against the exact bytes of the file. Each test writes hand-built
 * pages and a list per leaf entry, calls removeFromTree, and compares the file with the one before
 * or with an image of the expected pages. Filling leaves with a stray byte tells a page that was
 * rewritten from one left alone, since encoding a page restores its fill. The write count and the
 * record of removals asked of the lists show what the bytes can't.
 */
#include "btree/treeremove.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "btree/pagestore.h"
#include "btree/treesearch.h"
#include "support/pages.h"
#include "support/treefile.h"
#include "util/fault.h"

// In the namespace of the test support, whose pages and files these tests build.
namespace ftindex::testing {
namespace {


// Page p starts at byte (p - 1) * 64, which the damage offsets in the last test rely on.
constexpr int kPageSize = 64;

// Root 1 over leaf 3 (ants bees cats) and leaf 2 (dogs eels).
std::vector<PageHdr> twoLeaves() {
  // Pages stand in the order of their numbers, so page 2 is at index 1. The separator "cats" sends
  // keys up to and including it to leaf 3, and the chain runs from leaf 3 to leaf 2.
  return {nonLeafPage(1, {child(3, "cats")}, 2), leafPage(2, {entry("dogs", 424), entry("eels", 432)}),
          leafPage(3, {entry("ants", 400), entry("bees", 408), entry("cats", 416)}, 2)};
}

PageHdr pageOf(const std::vector<PageHdr>& pages, PAGENO num) {
  for (const PageHdr& page : pages)
    if (page.PgNum == num) return page;
  return {};
}

// The tree of `pages` written into a fresh file, each leaf entry's list holding the document at 5;
// with `strayFill`, every leaf has a byte other than '0' in its fill, so that it is not stored as
// a flush stores it.
void writeTree(TreeFile& t, const std::vector<PageHdr>& pages, bool strayFill) {
  testing::writePages(t.store(), pages);
  for (const PageHdr& page : pages)
    if (page.isLeaf())
      for (const KeyRecord& e : page.KeyList) t.lists.put(e.Posting, {5});
  // The last byte of a page lies just before the next page's start: byte 127 for page 2. Three
  // four-letter entries take 17 + 3 * 12 = 53 of the 64 bytes, so it is fill.
  if (strayFill)
    for (const PageHdr& page : pages)
      if (page.isLeaf()) t.store().file().writeAt(pageOffset(t.store(), page.PgNum + 1) - 1, "Z", 1);
}

// The file `before`, holding the tree `from`, with each page that `to` changes as encoding it
// gives it.
std::string treeImage(const std::string& before, const std::vector<PageHdr>& from, const std::vector<PageHdr>& to) {
  std::string image;
  for (PAGENO p = 1; p <= static_cast<PAGENO>(to.size()); ++p) {
    const std::string page = pageImage(pageOf(to, p), kPageSize);
    // A page that encodes the same in both trees must keep its old bytes, stray fill included. A
    // changed one must match its fresh encoding in full, so its stray byte has to be gone.
    image += page == pageImage(pageOf(from, p), kPageSize) ? before.substr((p - 1) * kPageSize, kPageSize) : page;
  }
  return image;
}

TEST(removeFromTree, AnEmptiedListTakesItsEntryOutAsEncodingTheOthersWouldStoreThem) {
  // The last two cases empty a whole leaf: it stays in the file, its parent still points to it,
  // and its link in the chain is kept.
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
      TreeFile t(kPageSize);
      writeTree(t, twoLeaves(), strayFill);
      const std::string before = t.bytes();
      // Each list holds only the document at 5, which [5, 9) covers, so one call empties it.
      for (const std::string& key : c.removed) ASSERT_TRUE(removeFromTree(t.store(), t.lists, key, 5, 9).ok());
      EXPECT_EQ(t.bytes(), treeImage(before, twoLeaves(), c.expected));
      // The lists are asked once per key, with the range handed on unchanged.
      ASSERT_EQ(t.lists.removals.size(), c.removed.size());
      EXPECT_EQ(t.lists.removals[0].low, 5);
      EXPECT_EQ(t.lists.removals[0].high, 9);
      for (const std::string& key : c.removed) EXPECT_EQ(treesearch(t.store(), 1, key), KEYNOTFOUND) << key;
    }
  }
}

TEST(removeFromTree, TheLeafIsWrittenOnlyWhenTheListMoved) {
  for (bool strayFill : {false, true}) {
    SCOPED_TRACE(strayFill);
    TreeFile t(kPageSize);
    writeTree(t, twoLeaves(), strayFill);
    // Removing [0, 1) takes document 0 from each list: four offsets become three and stay at 424,
    // while two become one and move.
    t.lists.put(424, {0, 5, 6, 7});  // left with three, in its block of four
    t.lists.put(432, {0, 5});        // left with one, which moves it to a block of one
    const std::string before = t.bytes();
    io::fault::countWrites();
    ASSERT_TRUE(removeFromTree(t.store(), t.lists, "dogs", 0, 1).ok());
    // Without stray fill, rewriting the leaf would give the same bytes, so only the count can show
    // that no write took place.
    EXPECT_EQ(io::fault::writes(), 0u);
    io::fault::disarm();
    EXPECT_EQ(t.bytes(), before);
    EXPECT_EQ(t.lists.documents(424), (std::vector<TEXTPTR>{5, 6, 7}));

    // Taken before the call, because the moved list is expected at what is then the end of the
    // lists.
    const POSTINGSPTR moved = t.lists.end();
    ASSERT_TRUE(removeFromTree(t.store(), t.lists, "eels", 0, 1).ok());
    EXPECT_EQ(t.lists.documents(moved), std::vector<TEXTPTR>{5});
    std::vector<PageHdr> expected = twoLeaves();
    // Only the posting offset of "eels" differs. Leaf 3 is unchanged and must keep its stray byte.
    expected[1] = leafPage(2, {entry("dogs", 424), entry("eels", moved)});
    EXPECT_EQ(t.bytes(), treeImage(before, twoLeaves(), expected));
  }
}

TEST(removeFromTree, AKeyIsFoundByKeyValueAndOneNotInTheTreeChangesNothing) {
  TreeFile t(kPageSize);
  writeTree(t, {leafPage(1, {entry("interest", 400), entry("zebra", 408)})}, false);
  const std::string before = t.bytes();
  // Each word falls short of a match by key value: "interes" and "zebras" differ from a stored key
  // by one letter, yet have values of their own.
  for (const char* absent : {"cow", "a", "zebras", "interes"}) {
    SCOPED_TRACE(absent);
    io::fault::countWrites();
    EXPECT_TRUE(removeFromTree(t.store(), t.lists, absent, 0, 100).ok());
    EXPECT_EQ(io::fault::writes(), 0u);
    io::fault::disarm();
  }
  EXPECT_TRUE(t.lists.removals.empty());
  EXPECT_EQ(t.bytes(), before);
  // "interesting" has the same key value as "interest", so this call empties the list at 400 and
  // takes out the entry stored as "interest".
  ASSERT_TRUE(removeFromTree(t.store(), t.lists, "interesting", 0, 100).ok());
  ASSERT_EQ(t.lists.removals.size(), 1u);
  EXPECT_EQ(t.lists.removals[0].list, 400);
  // The root is the only page and a leaf, so the whole file must equal one encoded page.
  EXPECT_EQ(t.bytes(), pageImage(leafPage(1, {entry("zebra", 408)}), kPageSize));
}

TEST(removeFromTree, ARefusalOfTheListsIsReturnedWithNothingWritten) {
  TreeFile t(kPageSize);
  writeTree(t, twoLeaves(), false);
  const std::string before = t.bytes();
  const Status full = Status::refused(Status::Condition::PostingsFull, {.number = 1, .other = 1000});
  t.lists.refusal = full;
  // Had the lists accepted, [5, 6) would have emptied this list and taken "bees" out of leaf 3, so
  // unchanged bytes show that the refusal came first.
  EXPECT_EQ(removeFromTree(t.store(), t.lists, "bees", 5, 6), full);
  EXPECT_EQ(t.bytes(), before);
  EXPECT_EQ(t.lists.documents(408), std::vector<TEXTPTR>{5});
}

TEST(removeFromTree, DamageOnTheWayDownEndsTheRunBeforeAListIsAsked) {
  // Byte 64 is the type of page 2, byte 17 the first child number in the root, just past its
  // 17-byte header, and byte 129 the number page 3 stores for itself after its type byte.
  const struct {
    const char* what;
    int64_t offset;  // of the byte or word damaged
    std::string bytes;
    Status raised;
  } cases[] = {
      {"illegal page type", 64, "X",
       Status::aborted(Status::Condition::IllegalPageType, {.operation = "RemoveFromTree", .where = 2, .number = 'X'})},
      {"child out of range", 17, testing::le32(9),
       Status::corrupted(Status::Condition::PageOutOfRange, {.where = 9, .other = 3})},
      {"page stored under another number", 128 + 1, testing::le32(7),
       Status::corrupted(Status::Condition::PageCorrupted, {.where = 3})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TreeFile t(kPageSize);
    writeTree(t, twoLeaves(), false);
    t.store().file().writeAt(c.offset, c.bytes.data(), c.bytes.size());
    const std::string before = t.bytes();
    // The key must lead through the damage: "dogs" sorts after the separator and reaches page 2,
    // while "ants" takes the root's first child, page 3.
    const std::string key = c.offset == 64 ? "dogs" : "ants";
    EXPECT_EQ(statusOf([&] { (void)removeFromTree(t.store(), t.lists, key, 0, 1); }), c.raised);
    // The descent raises before any list is asked, so a damaged tree can't lose postings while its
    // leaf entry stays.
    EXPECT_TRUE(t.lists.removals.empty());
    EXPECT_EQ(t.bytes(), before);
  }
}

}  // namespace
}  // namespace ftindex::testing
