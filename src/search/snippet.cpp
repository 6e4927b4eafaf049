#include "search/snippet.h"

#include <algorithm>

#include "util/status.h"

namespace ftindex {
namespace {

// Words shown before the first match of the window, for context.
constexpr size_t kLeadIn = 3;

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

// How good the window of `width` words from `start` is: distinct terms first, then matches.
size_t windowValue(const std::vector<int>& matched, size_t start, size_t width) {
  std::vector<int> terms;
  size_t matches = 0;
  for (size_t i = start; i < std::min(matched.size(), start + width); ++i)
    if (matched[i] != kNoTerm) {
      ++matches;
      if (std::find(terms.begin(), terms.end(), matched[i]) == terms.end()) terms.push_back(matched[i]);
    }
  return terms.size() * (width + 1) + matches;
}

size_t bestStart(const std::vector<int>& matched, size_t width) {
  size_t best = 0, bestValue = 0;
  for (size_t i = 0; i < matched.size(); ++i) {
    if (matched[i] == kNoTerm) continue;
    const size_t start = i > kLeadIn ? i - kLeadIn : 0;
    const size_t value = windowValue(matched, start, width);
    if (value > bestValue) best = start, bestValue = value;
  }
  return best;
}

}  // namespace

void makeSnippet(std::string_view text, const std::vector<TextWord>& words, const std::vector<int>& matched,
                 size_t width, SearchHit& hit) {
  hit.snippet.clear();
  hit.spans.clear();
  if (words.empty() || width == 0) return;
  const size_t first = bestStart(matched, width);
  const size_t last = std::min(words.size(), first + width) - 1;
  if (first > 0) hit.snippet = "...";
  size_t at = first > 0 ? words[first].begin : 0;
  for (size_t i = first; i <= last; ++i) {
    appendShown(text.substr(at, words[i].begin - at), hit.snippet);
    const size_t begin = hit.snippet.size();
    hit.snippet.append(text.substr(words[i].begin, words[i].end - words[i].begin));
    if (matched[i] != kNoTerm) hit.spans.push_back({begin, hit.snippet.size()});
    at = words[i].end;
  }
  // The punctuation that ends the last word ("rate." or "fox,") goes with it, up to the next blank.
  size_t tail = at;
  while (tail < text.size() && text[tail] != ' ' && !isLayout(static_cast<unsigned char>(text[tail]))) ++tail;
  appendShown(text.substr(at, tail - at), hit.snippet);
  if (last + 1 < words.size()) hit.snippet += "...";
}

}  // namespace ftindex
