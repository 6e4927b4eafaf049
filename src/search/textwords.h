// The words of a document's text as a search sees them, by the database's word format. Pure: no
// I/O.
//
// - Letters: the scanner's words (maximal runs of the letters A-Z and a-z), compared without
//   regard to case, found where they lie without reading the rest of the text word by word.
// - Unicode: the words of text/unicodewords.h, compared by their folded forms ("Café" is "cafe",
//   "Straße" is "strasse"), each with the bytes [begin, end) of the text it was read from. A
//   folded word need not stand in the text's bytes, so a text is read word by word; one of ASCII
//   alone, whose words are its runs of letters and digits, is searched as the letters format's is.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/scanner.h"
#include "text/wordformat.h"

namespace ftindex {

// Hands each word of `text` in the letters format to `f` in text order, with the offset of its
// first letter.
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

// The words of one text in a format, to step from one to the next or back. Every range begins and
// ends at a character boundary. The letters format finds its words where they lie; the unicode
// format reads the text once, when this is made.
class TextWords {
 public:
  TextWords(std::string_view text, WordFormat format);

  std::string_view text() const { return text_; }
  // The word that begins at or after `from`; {npos, npos} when none does.
  TextRange atOrAfter(size_t from) const;
  // The word that ends at or before `before`; {npos, npos} when none does.
  TextRange before(size_t before) const;

 private:
  std::string_view text_;
  WordFormat format_;
  std::vector<TextRange> words_;  // unicode: each word's bytes, in text order
};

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

// The occurrences in `text`, in text order, of `words` (words of `format` as a search term holds
// them: lower-cased, or folded): with one word, that word whole, or with `prefix` a word that
// begins with it; with more, a phrase, the words one right after another. Each is the range from
// the beginning of its first word to the end of its last.
std::vector<TextRange> occurrencesIn(std::string_view text, const std::vector<std::string>& words, bool prefix,
                                     WordFormat format);

}  // namespace ftindex
