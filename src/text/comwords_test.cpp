/*
 * Checks the common-word table and its two lookups. The order of the table is tested first because
 * binsearch relies on it, then binsearch on its own, and last iscommon is held to binsearch's
 * answer over many near misses and random strings.
 */
#include "text/comwords.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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
  // These fall before the first word (the empty one, "A", the backquote just below 'a'), after the
  // last ("yours", "zebra") and between neighbours, such as "thee" after "the".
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

TEST(Iscommon, AnswersAsTheBinarySearchOverTheTable) {
  std::vector<std::string> candidates;
  for (std::string_view word : comwords) {
    std::string w(word);
    candidates.push_back(w);
    candidates.push_back(w + "s");
    // A trailing zero byte changes only the length in the packed number's favour: "a" packs to
    // 0x0161, "a" with the zero byte to 0x026100. A seven-letter word so extended is refused for
    // its length.
    candidates.push_back(w + std::string(1, '\0'));
    candidates.push_back(w.substr(0, w.size() - 1));
    for (size_t k = 0; k < w.size(); ++k) {
      std::string changed = w;
      changed[k] = static_cast<char>(changed[k] - 'a' + 'A');
      candidates.push_back(changed);
      changed[k] = static_cast<char>(w[k] ^ 0x80);
      candidates.push_back(changed);
    }
  }
  std::mt19937 rng(5);
  // Lengths 0 to 9 reach both sides of the seven-byte limit.
  std::uniform_int_distribution<int> length(0, 9), byte(0, 255), letter('a', 'z');
  for (int n = 0; n < 20000; ++n) {
    std::string w(length(rng), '\0');
    for (char& c : w) c = static_cast<char>(n % 2 ? byte(rng) : letter(rng));
    candidates.push_back(w);
  }
  for (const std::string& w : candidates) EXPECT_EQ(iscommon(w), binsearch(w, comwords) != -2) << w;
}

}  // namespace
}  // namespace ftindex
