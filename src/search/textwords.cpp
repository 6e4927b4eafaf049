#include "search/textwords.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "text/unicodewords.h"

namespace ftindex {
namespace {

constexpr size_t npos = std::string_view::npos;

// What a word is made of where a text is searched byte by byte, and how a byte of it compares
// with a byte of a needle.
struct LetterBytes {  // the letters format
  static constexpr bool kDigits = false;
  static bool inWord(unsigned char c) { return isletter(c); }
  // Letters only: bit 5 folds A-Z onto a-z.
  static bool same(unsigned char c, char lower) { return static_cast<char>(c | 0x20) == lower; }
};
struct AsciiWordBytes {  // a text of ASCII alone in the unicode format: its letters and digits
  static constexpr bool kDigits = true;
  static bool inWord(unsigned char c) { return isletter(c) || static_cast<unsigned>(c - '0') < 10; }
  static bool same(unsigned char c, char lower) { return isletter(c) ? LetterBytes::same(c, lower) : c == lower; }
};

template <typename Bytes>
bool inWordAt(std::string_view text, size_t i) {
  return i < text.size() && Bytes::inWord(static_cast<unsigned char>(text[i]));
}

template <typename Bytes>
bool equalsFolded(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i)
    if (!Bytes::same(static_cast<unsigned char>(word[i]), lower[i])) return false;
  return true;
}

template <typename Bytes>
TextRange wordAtOrAfterIn(std::string_view text, size_t from) {
  size_t i = from;
  while (i < text.size() && !inWordAt<Bytes>(text, i)) ++i;
  if (i >= text.size()) return {npos, npos};
  size_t end = i;
  while (inWordAt<Bytes>(text, end)) ++end;
  return {i, end};
}

template <typename Bytes>
TextRange wordBeforeIn(std::string_view text, size_t before) {
  size_t i = std::min(before, text.size());
  while (i > 0 && !inWordAt<Bytes>(text, i - 1)) --i;
  if (i == 0) return {npos, npos};
  const size_t end = i;
  while (i > 0 && inWordAt<Bytes>(text, i - 1)) --i;
  return {i, end};
}

// The phrase whose word `anchor` is `at`, if the words around it are the phrase's.
template <typename Bytes>
std::optional<TextRange> phraseAround(std::string_view text, TextRange at, const std::vector<std::string>& words,
                                      size_t anchor) {
  TextRange first = at;
  for (size_t k = anchor; k > 0; --k) {
    first = wordBeforeIn<Bytes>(text, first.begin);
    if (first.begin == npos) return std::nullopt;
  }
  TextRange word = first;
  for (size_t k = 0; k < words.size(); ++k) {
    if (k > 0) word = wordAtOrAfterIn<Bytes>(text, word.end);
    if (word.begin == npos || !equalsFolded<Bytes>(text.substr(word.begin, word.end - word.begin), words[k]))
      return std::nullopt;
  }
  return TextRange{first.begin, word.end};
}

// The occurrences found where they lie: a search for the phrase's longest word, the rarest to
// meet by chance, and a look at the words around each place it stands.
template <typename Bytes>
std::vector<TextRange> occurrencesWhereTheyLie(std::string_view text, const std::vector<std::string>& words,
                                               bool prefix) {
  std::vector<TextRange> found;
  const size_t anchor = static_cast<size_t>(
      std::max_element(words.begin(), words.end(), [](auto& a, auto& b) { return a.size() < b.size(); }) -
      words.begin());
  const FoldedSearch search(words[anchor]);
  for (size_t p = search.find(text, 0); p != npos; p = search.find(text, p + 1)) {
    if (p > 0 && inWordAt<Bytes>(text, p - 1)) continue;  // inside a word
    size_t end = p + words[anchor].size();
    // The search folds bytes as letters, and so takes a control byte for a digit.
    if constexpr (Bytes::kDigits)
      if (!equalsFolded<Bytes>(text.substr(p, end - p), words[anchor])) continue;
    if (inWordAt<Bytes>(text, end)) {
      if (!prefix || words.size() > 1) continue;  // a longer word
      while (inWordAt<Bytes>(text, end)) ++end;
    }
    if (words.size() == 1) {
      found.push_back({p, end});
    } else if (std::optional<TextRange> phrase = phraseAround<Bytes>(text, {p, end}, words, anchor)) {
      found.push_back(*phrase);
    }
  }
  return found;
}

bool isAscii(std::string_view s) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  size_t i = 0;
  for (uint64_t chunk; i + sizeof chunk <= s.size(); i += sizeof chunk) {
    std::memcpy(&chunk, s.data() + i, sizeof chunk);
    if (chunk & kHighBits) return false;
  }
  return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The occurrences among the unicode words of `text`, read one after another: each place a phrase
// may have begun is carried from word to word while its words go on matching.
std::vector<TextRange> occurrencesReadingWords(std::string_view text, const std::vector<std::string>& words,
                                               bool prefix) {
  struct Partial {
    size_t matched;  // the phrase's words matched so far
    size_t begin;    // where the first of them begins
  };
  const bool wordPrefix = prefix && words.size() == 1;
  std::vector<TextRange> found;
  std::vector<Partial> partial, next;
  UnicodeWords scanned(text);
  while (scanned.next()) {
    const std::string_view word = scanned.word();
    partial.push_back({0, scanned.begin()});
    next.clear();
    for (const Partial& p : partial) {
      const std::string& expected = words[p.matched];
      if (wordPrefix ? !word.starts_with(expected) : word != expected) continue;
      if (p.matched + 1 == words.size())
        found.push_back({p.begin, scanned.end()});
      else
        next.push_back({p.matched + 1, p.begin});
    }
    partial.swap(next);
  }
  return found;
}

std::vector<TextRange> unicodeOccurrences(std::string_view text, const std::vector<std::string>& words, bool prefix) {
  if (!isAscii(text)) return occurrencesReadingWords(text, words, prefix);
  if (!std::all_of(words.begin(), words.end(), [](const std::string& w) { return isAscii(w); })) return {};
  return occurrencesWhereTheyLie<AsciiWordBytes>(text, words, prefix);
}

}  // namespace

TextWords::TextWords(std::string_view text, WordFormat format) : text_(text), format_(format) {
  if (format_ == WordFormat::Unicode)
    forEachUnicodeWord(text, [&](std::string_view, size_t begin, size_t end, bool) { words_.push_back({begin, end}); });
}

TextRange TextWords::atOrAfter(size_t from) const {
  if (format_ == WordFormat::Letters) return wordAtOrAfterIn<LetterBytes>(text_, from);
  auto it = std::lower_bound(words_.begin(), words_.end(), from,
                             [](const TextRange& w, size_t at) { return w.begin < at; });
  return it != words_.end() ? *it : TextRange{npos, npos};
}

TextRange TextWords::before(size_t before) const {
  if (format_ == WordFormat::Letters) return wordBeforeIn<LetterBytes>(text_, before);
  auto it = std::upper_bound(words_.begin(), words_.end(), before,
                             [](size_t at, const TextRange& w) { return at < w.end; });
  return it != words_.begin() ? *std::prev(it) : TextRange{npos, npos};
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
    if (equalsFolded<LetterBytes>(text.substr(p, n), needle_)) return p;
  return npos;
}

std::vector<TextRange> occurrencesIn(std::string_view text, const std::vector<std::string>& words, bool prefix,
                                     WordFormat format) {
  if (words.empty()) return {};
  if (format == WordFormat::Unicode) return unicodeOccurrences(text, words, prefix);
  return occurrencesWhereTheyLie<LetterBytes>(text, words, prefix);
}

}  // namespace ftindex
