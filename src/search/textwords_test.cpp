/*
 * Runs occurrencesIn on small texts and compares the covered text rather than offsets, so the case
 * and separators of the original show in what is expected. FoldedSearch is tested apart, by
 * offset, with a needle that repeats itself.
 */
#include "search/textwords.h"

#include <gtest/gtest.h>

namespace ftindex {
namespace {

// The occurrences as the text they cover.
std::vector<std::string> found(std::string_view text, const std::vector<std::string>& words, bool prefix) {
  std::vector<std::string> out;
  for (const TextRange& r : occurrencesIn(text, words, prefix)) out.emplace_back(text.substr(r.begin, r.end - r.begin));
  return out;
}

TEST(OccurrencesIn, FindsWholeWordsPrefixesAndPhrasesCaseAside) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
    bool prefix;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"Fox foxes FOX xfox fox", {"fox"}, false, {"Fox", "FOX", "fox"}},
      {"Fox foxes FOX xfox fox2", {"fox"}, true, {"Fox", "foxes", "FOX", "fox"}},
      {"free software, Free\n Software; free-software freesoftware", {"free", "software"}, false,
       {"free software", "Free\n Software", "free-software"}},
      {"a a a", {"a", "a"}, false, {"a a", "a a"}},  // overlapping, as each position counts
      {"of the people", {"the", "people"}, false, {"the people"}},
      {"people the of", {"the", "people"}, false, {}},
      {"caf\xc3\xa9 cafe", {"caf"}, false, {"caf"}},  // bytes past 0x7f end a word
      {"", {"fox"}, false, {}},
      {"fox", {"foxes"}, true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.text, c.words, c.prefix), c.expected) << c.text;
}

TEST(FoldedSearch, LooksAtEveryPlaceTheNeedleCanStand) {
  // The repeats make the shifts short: from 0 the window "xxAB" ends in B, which moves it by 2
  // onto the match at 2. From 3 it ends in a, which moves it by 1 to 4; from 5 only three bytes
  // remain.
  const FoldedSearch search("abab");
  EXPECT_EQ(search.find("xxABaBab", 0), 2u);
  EXPECT_EQ(search.find("xxABaBab", 3), 4u);
  EXPECT_EQ(search.find("xxABaBab", 5), std::string_view::npos);
  EXPECT_EQ(search.find("aba", 0), std::string_view::npos);
}

}  // namespace
}  // namespace ftindex
