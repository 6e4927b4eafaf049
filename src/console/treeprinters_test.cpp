// The console's prints of the tree: the page dump (p, and every page for the whole dump), the
// leaf scan (P) and the in-order print (T).
#include "console/printers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "btree/traverse.h"
#include "postings/postinglist.h"
#include "support/pages.h"
#include "support/testdb.h"

// In the namespace of the test support, whose pages and files these tests build.
namespace ftindex::testing {
namespace {


// Compares the printers' output character by character, trailing blanks included, on trees made in
// two ways. Pages written by hand give damage, chosen page numbers and empty leaves; words entered
// through InsertTree give trees that grew by themselves. Each case has a TestDb of its own, whose
// out() takes the print and whose output() hands it back. At 64 bytes a page, a few short keys
// fill a leaf.
constexpr int kPageSize = 64;

// A print stops at the first value that can't be right, keeps what it wrote before it, and still
// ends its line.
TEST(PrintPage, DamagedPagePrintsWhatLiesWithinIt) {
  const std::string leaf = pageImage(leafPage(1, {entry("cat", 400)}), kPageSize);
  const std::string nonLeaf = pageImage(nonLeafPage(1, {child(3, "dog")}, 2), kPageSize);
  // Bytes 0 to 12 stay intact in the cases that use this, so these lines come out the same
  // whatever follows.
  const std::string leafHeader =
      "Leafstatus:L\nPage#:1\nPtrtoNextLeafPage:-3\nNumber of bytes occcupied:28\n";
  struct Case {
    const char* what;
    std::string file;
    std::string output;
  };
  // A leaf holds NumKeys at 13 and its first key length at 17; "cat" ends that entry at 17 + 4 + 3
  // + 4 = 28, where a second entry would be read from fill bytes '0', 0x30303030 = 808464432. In
  // the non-leaf the key length is at 21, so 60 would carry the key from 25 to 85. The cut page
  // has 12 bytes, one too few for the number at 9.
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
    setTreeFile(t.db().tree(), c.file);
    printPage(t.out(), t.db().tree(), 1);
    EXPECT_EQ(t.output(), c.output);
  }
}

// Pages come in the order of their numbers, not of their keys: page 2 (eel) precedes page 3 (cat,
// dog), though page 3 is the root's first child.
TEST(PrintTree, DumpsEveryPageRootFirst) {
  TestDb t(kPageSize);
  testing::writePages(t.db().tree(),
                      {nonLeafPage(1, {child(3, "dog")}, 2), leafPage(2, {entry("eel", 416)}),
                       leafPage(3, {entry("cat", 400), entry("dog", 408)}, 2)});
  PrintTree(t.out(), t.db().tree());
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

// What P prints after its heading: each key with the length of its list.
std::string scanOutput(TestDb& t) {
  EXPECT_TRUE(scanTree(t.db().tree(), [&](std::string_view key, POSTINGSPTR posting) {
                printOcc(t.out(), t.db(), key, posting);
              }).ok());
  return t.output();
}

// What T prints after its heading.
std::string treeOutput(TestDb& t) {
  PrintTreeInOrder(t.out(), t.db().tree(), 1, 0);
  return t.output();
}

std::string blanks(int levels) { return std::string(15 * levels, ' '); }

TEST(PrintTreeInOrder, ScanAndInOrderPrint) {
  struct Case {
    const char* what;
    int pageSize;
    std::vector<std::string> words;
    std::string scan;
    std::string tree;
  };
  // A four-letter key takes 4 + 4 + 4 = 12 bytes after the 17 of the header: three make 53, a
  // fourth 65, so leaves of 64 bytes split.
  const Case cases[] = {
      {"empty tree", 256, {}, "", "(0) \n"},
      {"one leaf", 256, {"pear", "apple", "plum", "apple"}, "apple:2\npear:1\nplum:1\n", "apple ... plum (3) \n"},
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
    // Each word gets a document offset of its own, so the repeated "apple" counts 2.
    for (const std::string& w : c.words) InsertTree(t.db(), w, doc += 10);
    EXPECT_EQ(scanOutput(t), c.scan);
    // The expected text holds nothing of the scan, so output() has to return only what was printed
    // since its last call.
    EXPECT_EQ(treeOutput(t), c.tree);
  }
}

// An empty leaf prints as its count alone, a leaf of one key as that key.
TEST(PrintTreeInOrder, EmptyLeavesPrintTheirCountAlone) {
  TestDb t(64);
  // The leaves are chained 3, 2, 5, 4, in key order, so the scan starts on an empty leaf and must
  // pass two more after "cats".
  testing::writePages(t.db().tree(), {nonLeafPage(1, {child(3, "bees"), child(2, "dogs"), child(5, "fish")}, 4),
                                    leafPage(2, {entry("cats", 400)}, 5), leafPage(3, {}, 2), leafPage(4, {}),
                                    leafPage(5, {}, 4)});
  // The leaf written above already points at 400, so the list must land exactly there for the scan
  // to count it.
  ASSERT_EQ(CreatePosting(t.db().postings(), 10), 400);
  EXPECT_EQ(scanOutput(t), "cats:1\n");
  EXPECT_EQ(treeOutput(t), "(0) \nbees \n" + blanks(1) + "cats (1) \ndogs \n(0) \nfish \n(0) \n");
}

}  // namespace
}  // namespace ftindex::testing
