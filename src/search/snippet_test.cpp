#include "search/snippet.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/markedspans.h"

namespace ftindex {
namespace {

using testing::marked;

// The snippet of `text` when the words listed in `matches` (by their index) matched the terms
// paired with them.
SearchHit snippetOf(std::string_view text, std::vector<std::pair<size_t, int>> matches, size_t width) {
  std::vector<TextRange> words;
  forEachTextWord(text, [&](std::string_view word, size_t at) { words.push_back({at, at + word.size()}); });
  std::vector<TermMatch> matched;
  for (auto [i, term] : matches) matched.push_back({words[i], term});
  SearchHit hit;
  makeSnippet(TextWords(text, WordFormat::Letters), matched, width, hit);
  return hit;
}

TEST(Snippet, ShowsTheWindowWithTheMostTermsAndEscapesControlBytes) {
  struct Case {
    const char* text;
    std::vector<std::pair<size_t, int>> matches;
    size_t width;
    const char* shown;
  };
  const Case cases[] = {
      {"A fox.", {{1, 0}}, 16, "A [fox]."},
      {"  one\ttwo\n\nthree four five six", {{1, 0}}, 3, "one [two] three..."},
      {"ab cd ef gh ij kl mn op qr st", {{8, 0}}, 4, "...kl mn op [qr]..."},
      // The window with both terms wins over the earlier one with a term twice.
      {"a a x x x x x x b a", {{0, 0}, {1, 0}, {8, 1}, {9, 0}}, 4, "...x x [b] [a]"},
      {"bell\x07here \x7f" "end", {{0, 0}}, 5, "[bell]\\x07here \\x7fend"},
      {"no match at all here", {}, 2, "no match..."},
  };
  for (const Case& c : cases) EXPECT_EQ(marked(snippetOf(c.text, c.matches, c.width)), c.shown) << c.text;
}

// The snippet of `text` in the unicode format, its matches the occurrences of `terms` (folded
// words, each a term of its own) as a search finds them.
SearchHit unicodeSnippetOf(std::string_view text, const std::vector<std::string>& terms, size_t width) {
  std::vector<TermMatch> matched;
  for (size_t t = 0; t < terms.size(); ++t)
    for (const TextRange& range : occurrencesIn(text, {terms[t]}, false, WordFormat::Unicode))
      matched.push_back({range, static_cast<int>(t)});
  std::sort(matched.begin(), matched.end(), [](auto& a, auto& b) { return a.range.begin < b.range.begin; });
  SearchHit hit;
  makeSnippet(TextWords(text, WordFormat::Unicode), matched, width, hit);
  return hit;
}

// A match spans the text's own bytes, and a window is cut only between characters: between
// words, or after the punctuation that ends one.
TEST(Snippet, ShowsTheTextsOwnCharactersWholeInTheUnicodeFormat) {
  struct Case {
    const char* text;
    std::vector<std::string> terms;
    size_t width;
    const char* shown;
  };
  const Case cases[] = {
      {"Le Caf\xc3\xa9 de la gare.", {"cafe"}, 16, "Le [Caf\xc3\xa9] de la gare."},
      {"\xc3\xa9t\xc3\xa9 \xc3\xa0 Paris, cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e\xc2\xbb\xc2\xbb \xc3\xa9t\xc3\xa9 \xc3\xa0 Caf\xc3\xa9",
       {"brulee"}, 4, "...\xc3\xa0 Paris, cr\xc3\xa8me [br\xc3\xbbl\xc3\xa9" "e]\xc2\xbb\xc2\xbb..."},
      {"\xe6\x9d\xb1\xe4\xba\xac\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc\xe3\x81\xaf\xe9\xab\x98\xe3\x81\x84\xe3\x80\x82",
       {"\xe3\x81\xaf"}, 5, "...\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc[\xe3\x81\xaf]\xe9\xab\x98..."},
      {"\xe9\xab\x98\xe3\x81\x84\xe3\x80\x82 \xe6\x9d\xb1", {"\xe9\xab\x98"}, 2, "[\xe9\xab\x98]\xe3\x81\x84\xe3\x80\x82..."},
  };
  for (const Case& c : cases) EXPECT_EQ(marked(unicodeSnippetOf(c.text, c.terms, c.width)), c.shown) << c.text;
}

}  // namespace
}  // namespace ftindex
