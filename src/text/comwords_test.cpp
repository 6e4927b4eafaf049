#include "text/comwords.h"

#include <gtest/gtest.h>

#include <string>

namespace ftindex {
namespace {

TEST(Comwords, HoldsTheCommonWordsLowerCaseInStrictlyAscendingOrder) {
  ASSERT_EQ(comwords.size(), 150u);
  EXPECT_EQ(comwords.front(), "a");
  EXPECT_EQ(comwords.back(), "your");
  for (size_t i = 1; i < comwords.size(); ++i) EXPECT_LT(comwords[i - 1], comwords[i]) << "at " << i;
  for (std::string_view word : comwords)
    for (char c : word) EXPECT_TRUE(c >= 'a' && c <= 'z') << word;
}

TEST(Binsearch, FindsEveryWordAtItsIndexAndNothingElse) {
  for (size_t i = 0; i < comwords.size(); ++i) EXPECT_EQ(binsearch(comwords[i], comwords), int(i));
  for (std::string_view absent : {"", "A", "aa", "zebra", "The", "th", "thee", "yours", "`"})
    EXPECT_EQ(binsearch(absent, comwords), -2) << absent;
  const std::string_view one[] = {"solo"};
  EXPECT_EQ(binsearch("solo", one), 0);
  EXPECT_EQ(binsearch("so", one), -2);
}

TEST(Iscommon, ExactAndCaseSensitive) {
  for (std::string_view word : {"the", "a", "your", "mr", "years", "between"}) EXPECT_TRUE(iscommon(word)) << word;
  for (std::string_view word : {"The", "THE", "dog", "", "them ", "year s"}) EXPECT_FALSE(iscommon(word)) << word;
}

}  // namespace
}  // namespace ftindex
