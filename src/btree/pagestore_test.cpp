/*
 * Checks that damaged, misplaced or oversized tree pages are refused or printed with exactly the
 * expected text. The damage cases build a sound page image, overwrite one word or cut it short,
 * and store it as the tree file of a new TestDb. Fetching or flushing a bad page must end in a
 * Fatal with a fixed status and message, while printing shows the fields up to the first that does
 * not fit.
 */
#include "btree/pagestore.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "console/printers.h"
#include "support/pages.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::child;
using testing::entry;
using testing::expectFatal;
using testing::leafPage;
using testing::nonLeafPage;
using testing::pageImage;
using testing::setTreeFile;
using testing::TestDb;
using testing::withWord;

// The page header takes 17 bytes and a leaf entry 8 plus its key, so a page with a single entry
// has room for a key of at most 39 bytes.
constexpr int kPageSize = 64;

// The image of a fresh root leaf, to stand in front of the page a case is about.
std::string freshRoot() { return pageImage(leafPage(1, {}), kPageSize); }

TEST(FetchPage, PageOutOfRangeIsReportedThenCorrupted) {
  // A new tree has one page, so 0 and 2 lie just outside the range that the message gives as
  // (1,1).
  for (PAGENO page : {0, -1, 2, INT_MAX}) {
    SCOPED_TRACE(page);
    TestDb t(kPageSize);
    Fatal fatal = expectFatal([&] { FetchPage(t.db().tree, page); });
    EXPECT_EQ(fatal.status, -1);
    EXPECT_EQ(fatal.message, format("FetchPage: Pagenum %d out of range (1,1)\nFetchPage: corrupted Page %d\n", page, page));
  }
}

TEST(FetchPage, MisplacedOrDamagedPageIsCorrupted) {
  const std::string leaf = pageImage(leafPage(2, {entry("cat", 400)}), kPageSize);  // KeyLen at 17
  const std::string nonLeaf = pageImage(nonLeafPage(2, {child(3, "dog")}, 1), kPageSize);
  struct Case {
    const char* what;
    std::string page2;
  };
  // A leaf has its page number at byte 1 and NumKeys at 13; a non-leaf entry begins with a 4-byte
  // child pointer at 17, which puts its KeyLen at 21. With NumKeys 2, the second entry is read
  // from byte 28, where only fill is left.
  const Case cases[] = {
      {"stored number of another page", withWord(leaf, 1, 5)},
      {"entries running past the end", withWord(leaf, 13, 2)},
      {"negative NumKeys", withWord(leaf, 13, -1)},
      {"negative KeyLen", withWord(leaf, 17, -1)},
      {"non-leaf: negative KeyLen", withWord(nonLeaf, 21, INT_MIN)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDb t(kPageSize);
    setTreeFile(t.db(), freshRoot() + c.page2);
    Fatal fatal = expectFatal([&] { FetchPage(t.db().tree, 2); });
    EXPECT_EQ(t.output(), "");
    EXPECT_EQ(fatal.status, -1);
    EXPECT_EQ(fatal.message, "FetchPage: corrupted Page 2\n");
  }
}

TEST(FlushPage, OverfullPageAbortsAndWritesNothing) {
  const std::string key(40, 'k');  // 17 + 40 + 8 = 65 bytes
  // Page 1 exists and page 2 would lengthen the file; in both cases the file must still equal the
  // single fresh root afterwards.
  for (PAGENO page : {1, 2}) {
    SCOPED_TRACE(page);
    TestDb t(kPageSize);
    Fatal fatal = expectFatal([&] { FlushPage(t.db().tree, leafPage(page, {entry(key, 400)})); });
    EXPECT_EQ(fatal.status, -2);
    EXPECT_EQ(fatal.message,
              format("FlushPage: page %d too big: 65 bytes\nexecution aborted\n", page));
    EXPECT_EQ(t.file(BTREEFILE), freshRoot());
  }
}

TEST(PrintPage, DamagedPagePrintsWhatLiesWithinIt) {
  const std::string leaf = pageImage(leafPage(1, {entry("cat", 400)}), kPageSize);
  const std::string nonLeaf = pageImage(nonLeafPage(1, {child(3, "dog")}, 2), kPageSize);
  const std::string leafHeader =
      "Leafstatus:L\nPage#:1\nPtrtoNextLeafPage:-3\nNumber of bytes occcupied:28\n";
  struct Case {
    const char* what;
    std::string file;
    std::string output;
  };
  // A leaf's key length is printed before its key is read, so a bad length still shows; a
  // non-leaf's is printed only after the key. KeyLen 60 at byte 21 leaves 39 bytes for the key, so
  // that line stops after NextPage. The cut page has 12 bytes, one short of the word that starts
  // at byte 9.
  const Case cases[] = {
      {"more keys than entries", withWord(leaf, 13, 3),
       leafHeader + "Number of keys:3\nKeylength:3, key:cat, Postings offset:400\n"
                    "Keylength:808464432, \n"},  // the fill, read as a key length
      {"negative NumKeys", withWord(leaf, 13, -1), leafHeader + "Number of keys:-1\n\n"},
      {"negative KeyLen", withWord(leaf, 17, -1),
       leafHeader + "Number of keys:1\nKeylength:-1, \n"},
      {"non-leaf: key running past the end", withWord(nonLeaf, 21, 60),
       "Leafstatus:N\nPage#:1\nNumber of bytes occcupied:28\nNumber of keys:1\nPtrToFinalRtgPg2\n"
       "NextPage:3, \n"},
      {"page cut off after its next-leaf number", leaf.substr(0, 9) + "000",
       "Leafstatus:L\nPage#:1\nPtrtoNextLeafPage:-3\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestDb t(kPageSize);
    setTreeFile(t.db(), c.file);
    printPage(t.out(), t.db().tree, 1);
    EXPECT_EQ(t.output(), c.output);
  }
}

TEST(PrintTree, DumpsEveryPageRootFirst) {
  TestDb t(kPageSize);
  // The dump goes by page number, not by key: page 2 comes before page 3, although page 3 holds
  // the smaller keys and is chained to 2. Page 3 occupies 17 + 11 + 11 = 39 bytes.
  testing::writePages(t.db(),
                      {nonLeafPage(1, {child(3, "dog")}, 2), leafPage(2, {entry("eel", 416)}),
                       leafPage(3, {entry("cat", 400), entry("dog", 408)}, 2)});
  PrintTree(t.out(), t.db().tree);
  EXPECT_EQ(t.output(),
            "Here is the B-Tree By Page (starting with the root):\n\n"
            "Leafstatus:N\nPage#:1\nNumber of bytes occcupied:28\nNumber of keys:1\n"
            "PtrToFinalRtgPg2\nNextPage:3, key:dog, length:3\n\n"
            "Leafstatus:L\nPage#:2\nPtrtoNextLeafPage:-3\nNumber of bytes occcupied:28\n"
            "Number of keys:1\nKeylength:3, key:eel, Postings offset:416\n\n"
            "Leafstatus:L\nPage#:3\nPtrtoNextLeafPage:2\nNumber of bytes occcupied:39\n"
            "Number of keys:2\nKeylength:3, key:cat, Postings offset:400\n"
            "Keylength:3, key:dog, Postings offset:408\n\n");
}

}  // namespace
}  // namespace ftindex
