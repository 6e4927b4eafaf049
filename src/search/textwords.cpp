/*
 * Finds words and phrases by jumping to the candidates for one chosen word and only then looking
 * at the text around them. occurrencesIn drives the search: FoldedSearch yields the places where
 * the longest word's letters stand, the neighbouring bytes tell whether that is a whole word, and
 * phraseAround tests the rest of a phrase. The words asked for must be lower-case letters, since
 * only the text's side is folded.
 */
#include "search/textwords.h"

#include <algorithm>
#include <optional>

namespace ftindex {
namespace {

constexpr size_t npos = std::string_view::npos;

bool letterAt(std::string_view text, size_t i) {
  return i < text.size() && isletter(static_cast<unsigned char>(text[i]));
}

bool equalsFolded(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i)
    if ((word[i] | 0x20) != lower[i]) return false;  // letters only: bit 5 folds A-Z onto a-z
  return true;
}

// The phrase whose word `anchor` is `at`, if the words around it are the phrase's.
std::optional<TextRange> phraseAround(std::string_view text, TextRange at, const std::vector<std::string>& words,
                                      size_t anchor) {
  // The walk back only counts words to find where the phrase would begin; the pass forward then
  // compares them all. For "free software" the anchor is word 1, so one step back reaches the
  // candidate for "free".
  TextRange first = at;
  for (size_t k = anchor; k > 0; --k) {
    first = wordBefore(text, first.begin);
    if (first.begin == npos) return std::nullopt;
  }
  TextRange word = first;
  for (size_t k = 0; k < words.size(); ++k) {
    if (k > 0) word = wordAtOrAfter(text, word.end);
    if (word.begin == npos || !equalsFolded(text.substr(word.begin, word.end - word.begin), words[k]))
      return std::nullopt;
  }
  return TextRange{first.begin, word.end};
}

}  // namespace

TextRange wordAtOrAfter(std::string_view text, size_t from) {
  size_t i = from;
  while (i < text.size() && !letterAt(text, i)) ++i;
  if (i >= text.size()) return {npos, npos};
  size_t end = i;
  while (letterAt(text, end)) ++end;
  return {i, end};
}

TextRange wordBefore(std::string_view text, size_t before) {
  size_t i = std::min(before, text.size());
  while (i > 0 && !letterAt(text, i - 1)) --i;
  if (i == 0) return {npos, npos};
  const size_t end = i;
  while (i > 0 && letterAt(text, i - 1)) --i;
  return {i, end};
}

FoldedSearch::FoldedSearch(std::string needle) : needle_(std::move(needle)) {
  shift_.fill(std::max<size_t>(needle_.size(), 1));
  // The last letter is left out, as its distance of 0 would keep the search from advancing. A
  // later repeat overwrites an earlier one, so the smallest distance stays: "abab" gives a 1, b 2
  // and other bytes 4.
  for (size_t i = 0; i + 1 < needle_.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(needle_[i]);
    shift_[c] = shift_[c & ~0x20u] = needle_.size() - 1 - i;  // both cases of the letter
  }
}

size_t FoldedSearch::find(std::string_view text, size_t from) const {
  const size_t n = needle_.size();
  if (n == 0) return from <= text.size() ? from : npos;
  for (size_t p = from; p + n <= text.size(); p += shift_[static_cast<unsigned char>(text[p + n - 1])])
    if (equalsFolded(text.substr(p, n), needle_)) return p;
  return npos;
}

std::vector<TextRange> occurrencesIn(std::string_view text, const std::vector<std::string>& words, bool prefix) {
  std::vector<TextRange> found;
  if (words.empty()) return found;
  // The longest word of a phrase is the rarest to meet by chance: the search looks for it.
  const size_t anchor = static_cast<size_t>(
      std::max_element(words.begin(), words.end(), [](auto& a, auto& b) { return a.size() < b.size(); }) -
      words.begin());
  const FoldedSearch search(words[anchor]);
  // Going on from p + 1, not from the end of the phrase, lets phrases overlap: "a a" occurs twice
  // in "a a a".
  for (size_t p = search.find(text, 0); p != npos; p = search.find(text, p + 1)) {
    if (p > 0 && letterAt(text, p - 1)) continue;  // inside a word
    size_t end = p + words[anchor].size();
    if (letterAt(text, end)) {
      if (!prefix || words.size() > 1) continue;  // a longer word
      while (letterAt(text, end)) ++end;
    }
    if (words.size() == 1) {
      found.push_back({p, end});
    } else if (std::optional<TextRange> phrase = phraseAround(text, {p, end}, words, anchor)) {
      found.push_back(*phrase);
    }
  }
  return found;
}

}  // namespace ftindex
