#include "search/snippet.h"

#include <algorithm>

#include "util/status.h"

namespace ftindex {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr size_t kLeadIn = 3;           // words shown before the match a window is built on
constexpr size_t kWindowsWeighed = 256;

bool isLayout(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void appendShown(std::string_view bytes, std::string& out) {
  for (unsigned char c : bytes) {
    if (isLayout(c) || c == ' ') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else if (c < 0x20 || c == 0x7f) {
      out += format("\\x%02x", c);
    } else {
      out += static_cast<char>(c);
    }
  }
}

// The words of a window: the first, and where the last ends.
struct Window {
  TextRange first;
  size_t end = 0;
};

Window windowFrom(const TextWords& words, TextRange first, size_t width) {
  TextRange word = first;
  for (size_t k = 1; k < width; ++k) {
    const TextRange next = words.atOrAfter(word.end);
    if (next.begin == npos) break;
    word = next;
  }
  return {first, word.end};
}

// The window of `width` words that begins a few words before `match`.
Window windowAround(const TextWords& words, const TextRange& match, size_t width) {
  TextRange first = words.atOrAfter(match.begin);
  for (size_t k = 0; k < kLeadIn; ++k) {
    const TextRange before = words.before(first.begin);
    if (before.begin == npos) break;
    first = before;
  }
  return windowFrom(words, first, width);
}

// How good a window is: the distinct terms it shows first, then its matches.
size_t windowValue(const std::vector<TermMatch>& matches, const Window& w) {
  std::vector<int> terms;
  size_t shown = 0;
  auto it = std::lower_bound(matches.begin(), matches.end(), w.first.begin,
                             [](const TermMatch& m, size_t at) { return m.range.begin < at; });
  for (; it != matches.end() && it->range.begin < w.end; ++it) {
    ++shown;
    if (std::find(terms.begin(), terms.end(), it->term) == terms.end()) terms.push_back(it->term);
  }
  return terms.size() * (matches.size() + 1) + shown;
}

Window bestWindow(const TextWords& words, const std::vector<TermMatch>& matches, size_t width) {
  if (matches.empty()) return windowFrom(words, words.atOrAfter(0), width);
  Window best{};
  size_t bestValue = 0;
  for (size_t i = 0; i < std::min(matches.size(), kWindowsWeighed); ++i) {
    const Window w = windowAround(words, matches[i].range, width);
    const size_t value = windowValue(matches, w);
    if (value > bestValue) best = w, bestValue = value;
  }
  return best;
}

bool inMatch(const std::vector<TermMatch>& matches, const TextRange& word) {
  return std::any_of(matches.begin(), matches.end(),
                     [&](const TermMatch& m) { return m.range.begin <= word.begin && word.end <= m.range.end; });
}

}  // namespace

void makeSnippet(const TextWords& words, const std::vector<TermMatch>& matches, size_t width, SearchHit& hit) {
  const std::string_view text = words.text();
  hit.snippet.clear();
  hit.spans.clear();
  if (width == 0 || words.atOrAfter(0).begin == npos) return;
  const Window window = bestWindow(words, matches, width);
  const bool cutBefore = words.before(window.first.begin).begin != npos;
  if (cutBefore) hit.snippet = "...";
  // The matches that may lie in the window, for the spans.
  std::vector<TermMatch> near;
  for (const TermMatch& m : matches)
    if (m.range.end > window.first.begin && m.range.begin < window.end) near.push_back(m);
  size_t at = cutBefore ? window.first.begin : 0;
  for (TextRange word = window.first; word.begin != npos && word.begin < window.end;
       word = words.atOrAfter(word.end)) {
    appendShown(text.substr(at, word.begin - at), hit.snippet);
    const size_t begin = hit.snippet.size();
    hit.snippet.append(text.substr(word.begin, word.end - word.begin));
    if (inMatch(near, word)) hit.spans.push_back({begin, hit.snippet.size()});
    at = word.end;
  }
  // The punctuation that ends the last word ("rate." or "fox,") goes with it, up to the next blank
  // or word: it ends at a character's end, as a blank and a word begin at a character's beginning.
  const TextRange after = words.atOrAfter(at);
  size_t tail = at;
  while (tail < std::min(after.begin, text.size()) && text[tail] != ' ' &&
         !isLayout(static_cast<unsigned char>(text[tail])))
    ++tail;
  appendShown(text.substr(at, tail - at), hit.snippet);
  if (after.begin != npos) hit.snippet += "...";
}

}  // namespace ftindex
