/*
 * Checks how the page store refuses bad reads and writes, on files of one or two 64-byte pages.
 * The cases compare the whole raised status, its condition and its facts, and the write case also
 * compares the file's bytes afterwards.
 */
#include "btree/pagestore.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/pages.h"
#include "support/treefile.h"

// In the namespace of the test support, whose pages and files these tests build.
namespace ftindex::testing {
namespace {


constexpr int kPageSize = 64;

// The image of a fresh root leaf, to stand in front of the page a case is about.
std::string freshRoot() { return pageImage(leafPage(1, {}), kPageSize); }

TEST(FetchPage, PageOutOfRangeIsCorrupted) {
  // A new TreeFile holds just its root, so 2 is the first number past the end.
  for (PAGENO page : {0, -1, 2, INT_MAX}) {
    SCOPED_TRACE(page);
    TreeFile t(kPageSize);
    EXPECT_EQ(statusOf([&] { FetchPage(t.store(), page); }),
              Status::corrupted(Status::Condition::PageOutOfRange, {.where = page, .other = 1}));
  }
}

// A NumKeys of 2 over one entry makes the decoder take fill as a second entry: its KeyLen would be
// four '0' bytes, 0x30303030, far beyond the page.
TEST(FetchPage, MisplacedOrDamagedPageIsCorrupted) {
  const std::string leaf = pageImage(leafPage(2, {entry("cat", 400)}), kPageSize);  // KeyLen at 17
  const std::string nonLeaf = pageImage(nonLeafPage(2, {child(3, "dog")}, 1), kPageSize);
  struct Case {
    const char* what;
    std::string page2;
  };
  const Case cases[] = {
      {"stored number of another page", withWord(leaf, 1, 5)},
      {"entries running past the end", withWord(leaf, 13, 2)},
      {"negative NumKeys", withWord(leaf, 13, -1)},
      {"negative KeyLen", withWord(leaf, 17, -1)},
      {"non-leaf: negative KeyLen", withWord(nonLeaf, 21, INT_MIN)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TreeFile t(kPageSize);
    // The sound root in front makes page 2 exist, so the range check passes and the page's own
    // content is what fails.
    setTreeFile(t.store(), freshRoot() + c.page2);
    EXPECT_EQ(statusOf([&] { FetchPage(t.store(), 2); }),
              Status::corrupted(Status::Condition::PageCorrupted, {.where = 2}));
  }
}

TEST(FlushPage, OverfullPageAbortsAndWritesNothing) {
  // One letter fewer would make 64 bytes, which still fits.
  const std::string key(40, 'k');  // 17 + 40 + 8 = 65 bytes
  for (PAGENO page : {1, 2}) {
    SCOPED_TRACE(page);
    TreeFile t(kPageSize);
    EXPECT_EQ(statusOf([&] { FlushPage(t.store(), leafPage(page, {entry(key, 400)})); }),
              Status::aborted(Status::Condition::PageTooBig, {.where = page, .number = 65}));
    // For page 1 this shows the old root was not overwritten, for page 2 that the file did not
    // grow.
    EXPECT_EQ(t.bytes(), freshRoot());
  }
}

}  // namespace
}  // namespace ftindex::testing
