#include "search/textwords.h"

#include <gtest/gtest.h>

#include <random>

#include "text/unicodewords.h"

namespace ftindex {
namespace {

// The occurrences as the text they cover.
std::vector<std::string> found(std::string_view text, const std::vector<std::string>& words, bool prefix,
                               WordFormat format) {
  std::vector<std::string> out;
  for (const TextRange& r : occurrencesIn(text, words, prefix, format))
    out.emplace_back(text.substr(r.begin, r.end - r.begin));
  return out;
}

struct OccurrenceCase {
  const char* text;
  std::vector<std::string> words;
  bool prefix;
  std::vector<std::string> expected;
};

TEST(OccurrencesIn, FindsWholeWordsPrefixesAndPhrasesCaseAside) {
  const OccurrenceCase cases[] = {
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
  for (const OccurrenceCase& c : cases)
    EXPECT_EQ(found(c.text, c.words, c.prefix, WordFormat::Letters), c.expected) << c.text;
}

// Folded words match however the text spells them, and each range is the text's own bytes.
TEST(OccurrencesIn, FindsFoldedWordsInTheUnicodeFormat) {
  const OccurrenceCase cases[] = {
      {"Caf\xc3\xa9 CAF\xc3\x89 cafe caf\xc3\xa9s", {"cafe"}, false, {"Caf\xc3\xa9", "CAF\xc3\x89", "cafe"}},
      {"Caf\xc3\xa9 caf\xc3\xa9s caffeine scaf", {"caf"}, true, {"Caf\xc3\xa9", "caf\xc3\xa9s", "caffeine"}},
      {"Die Stra\xc3\x9f" "e, STRASSE", {"strasse"}, false, {"Stra\xc3\x9f" "e", "STRASSE"}},
      {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82!",
       {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"}, false,
       {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"}},
      // Each Han character is a word: the phrase of two stands in a longer run, not in reverse.
      {"\xe6\x9d\xb1\xe4\xba\xac\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc \xe4\xba\xac\xe6\x9d\xb1",
       {"\xe6\x9d\xb1", "\xe4\xba\xac"}, false, {"\xe6\x9d\xb1\xe4\xba\xac"}},
      {"na\xc3\xafve x86-64, x8664 64", {"x86", "64"}, false, {"x86-64"}},
      {"na\xc3\xafve fox: Fox", {"fox"}, false, {"fox", "Fox"}},
      {"caf\xc3\xa9 of the fox", {"of", "the", "fox"}, false, {"of the fox"}},
      {"\xef\xbc\xa6\xef\xbd\x8f\xef\xbd\x98 fox", {"fox"}, false, {"\xef\xbc\xa6\xef\xbd\x8f\xef\xbd\x98", "fox"}},  // fullwidth
      // A text of ASCII alone: its words are its runs of letters and digits.
      {"2024, 20245 x2024 2024", {"2024"}, false, {"2024", "2024"}},
      {"UTF8 utf8x utf-8 Utf8", {"utf8"}, false, {"UTF8", "Utf8"}},
      {"UTF8 utf8x utf-8", {"utf"}, true, {"UTF8", "utf8x", "utf"}},
      {"\x12\x10\x12 202", {"202"}, false, {"202"}},  // control bytes that fold onto digits as letters do
      {"a a a", {"a", "a"}, false, {"a a", "a a"}},
      {"cafe fox", {"caf\xc3\xa9"}, false, {}},
      {"", {"fox"}, false, {}},
  };
  for (const OccurrenceCase& c : cases)
    EXPECT_EQ(found(c.text, c.words, c.prefix, WordFormat::Unicode), c.expected) << c.text;
}

// A text of ASCII alone is searched byte by byte: it finds what reading its words one by one finds,
// whatever bytes lie between them.
TEST(OccurrencesIn, AnAsciiTextFindsWhatItsUnicodeWordsHold) {
  const std::string alphabet = "aAbB0119 -\x10\x11\n";
  std::mt19937 rng(3);
  for (int trial = 0; trial < 2000; ++trial) {
    std::string text;
    for (size_t n = rng() % 40; n > 0; --n) text += alphabet[rng() % alphabet.size()];
    std::vector<std::string> words;
    std::vector<TextRange> ranges;
    forEachUnicodeWord(text, [&](std::string_view w, size_t begin, size_t end, bool) {
      words.emplace_back(w);
      ranges.push_back({begin, end});
    });
    if (words.empty()) continue;
    const size_t at = rng() % words.size(), length = 1 + rng() % std::min<size_t>(3, words.size() - at);
    const std::vector<std::string> phrase(words.begin() + static_cast<std::ptrdiff_t>(at),
                                          words.begin() + static_cast<std::ptrdiff_t>(at + length));
    std::vector<TextRange> expected;
    for (size_t k = 0; k + length <= words.size(); ++k)
      if (std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t>(k)))
        expected.push_back({ranges[k].begin, ranges[k + length - 1].end});
    EXPECT_EQ(occurrencesIn(text, phrase, false, WordFormat::Unicode), expected) << text;
  }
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

// From any byte, even one inside a character, the unicode format steps to whole words.
TEST(TextWords, StepsBetweenWholeWordsOfEitherFormat) {
  constexpr size_t npos = std::string_view::npos;
  const std::string_view text = "Caf\xc3\xa9, \xe6\x9d\xb1\xe4\xba\xac!";  // Café at 0-5, 東 at 7-10, 京 at 10-13
  struct Case {
    WordFormat format;
    size_t at;
    TextRange atOrAfter;
    TextRange before;
  };
  const Case cases[] = {
      {WordFormat::Unicode, 0, {0, 5}, {npos, npos}},   {WordFormat::Unicode, 4, {7, 10}, {npos, npos}},
      {WordFormat::Unicode, 5, {7, 10}, {0, 5}},        {WordFormat::Unicode, 8, {10, 13}, {0, 5}},
      {WordFormat::Unicode, 13, {npos, npos}, {10, 13}}, {WordFormat::Letters, 0, {0, 3}, {npos, npos}},
      {WordFormat::Letters, 4, {npos, npos}, {0, 3}},
  };
  for (const Case& c : cases) {
    const TextWords words(text, c.format);
    EXPECT_EQ(words.atOrAfter(c.at), c.atOrAfter) << c.at;
    EXPECT_EQ(words.before(c.at), c.before) << c.at;
  }
}

}  // namespace
}  // namespace ftindex
