#include "btree/pagesize.h"

#include <gtest/gtest.h>

#include "support/pages.h"

// In the namespace of the test support, whose pages and files these tests build.
namespace ftindex::testing {
namespace {


// A tree of three pages of `pageSize` bytes: a root above two leaves.
std::string threePages(int pageSize) {
  return pageImage(nonLeafPage(1, {child(3, "dog")}, 2), pageSize) +
         pageImage(leafPage(2, {entry("fox", 416)}), pageSize) +
         pageImage(leafPage(3, {entry("cat", 400), entry("dog", 408)}, 2), pageSize);
}

TEST(PageSize, TheSizeAFileWasWrittenWithIsTheOneItsPagesFit) {
  for (int pageSize : {64, 96, 256, 1000}) {
    const std::string file = threePages(pageSize);
    EXPECT_TRUE(pagesFit(file, pageSize)) << pageSize;
    EXPECT_EQ(guessPageSize(file), pageSize);
    for (int other : {32, pageSize / 2, pageSize * 3, pageSize + 1}) EXPECT_FALSE(pagesFit(file, other)) << other;
  }
  // One page: the file's size is the page size.
  EXPECT_EQ(guessPageSize(pageImage(leafPage(1, {}), 128)), 128);
}

TEST(PageSize, DamageOrNoTreeFitsNoSize) {
  const std::string file = threePages(64);
  const std::string cases[] = {
      "",
      std::string(192, '0'),
      file.substr(0, 150),
      withWord(file, 64 + 1, 7),   // page 2 stores another number
      withWord(file, 64 + 9, 65),  // page 2's NumBytes runs past the page
      withWord(file, 64 + 60, 0),  // page 2's fill is damaged
      std::string(16, 'L'),        // shorter than a page header
  };
  for (const std::string& bytes : cases) EXPECT_EQ(guessPageSize(bytes), std::nullopt) << bytes.size();
}

}  // namespace
}  // namespace ftindex::testing
