// The words of a document's text as a search sees them: the scanner's words (maximal runs of the
// letters A-Z and a-z), compared without regard to case, found where they lie without reading
// the rest of the text word by word. Pure: no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/scanner.h"

namespace ftindex {

// Hands each word of `text` to `f` in text order, with the offset of its first letter.
template <typename F>
void forEachTextWord(std::string_view text, F f) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && !isletter(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < n && isletter(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) f(text.substr(start, i - start), start);
  }
}

// Bytes [begin, end) of a text.
struct TextRange {
  size_t begin = 0;
  size_t end = 0;
  bool operator==(const TextRange&) const = default;
};

// The word of `text` that begins at or after `from`, or nullopt-like {npos, npos} when none does.
TextRange wordAtOrAfter(std::string_view text, size_t from);
// The word of `text` that ends at or before `before`; {npos, npos} when none does.
TextRange wordBefore(std::string_view text, size_t before);

// Where `needle` (lower-case letters) stands in a text, case aside: a Horspool search, which looks
// at about one byte in the needle's length.
class FoldedSearch {
 public:
  explicit FoldedSearch(std::string needle);
  // The first place at or after `from`, or npos.
  size_t find(std::string_view text, size_t from) const;

 private:
  std::string needle_;
  std::array<size_t, 256> shift_;
};

// The occurrences in `text`, in text order and case aside, of `words` (lower-case letters): with
// one word, that word whole, or with `prefix` a word that begins with it; with more, a phrase, the
// words one right after another. Each is the range from its first letter to its last.
std::vector<TextRange> occurrencesIn(std::string_view text, const std::vector<std::string>& words, bool prefix);

}  // namespace ftindex
