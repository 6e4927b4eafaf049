#include "search/snippet.h"

#include <gtest/gtest.h>

namespace ftindex {
namespace {

// The snippet of `text` when the words listed in `matches` (by their index) matched the terms
// paired with them.
SearchHit snippetOf(std::string_view text, std::vector<std::pair<size_t, int>> matches, size_t width) {
  std::vector<TextRange> words;
  forEachTextWord(text, [&](std::string_view word, size_t at) { words.push_back({at, at + word.size()}); });
  std::vector<TermMatch> matched;
  for (auto [i, term] : matches) matched.push_back({words[i], term});
  SearchHit hit;
  makeSnippet(text, matched, width, hit);
  return hit;
}

// The snippet with its spans in brackets.
std::string marked(const SearchHit& hit) {
  std::string out;
  size_t at = 0;
  for (const SnippetSpan& span : hit.spans) {
    out += hit.snippet.substr(at, span.begin - at) + "[" + hit.snippet.substr(span.begin, span.end - span.begin) + "]";
    at = span.end;
  }
  return out + hit.snippet.substr(at);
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

}  // namespace
}  // namespace ftindex
