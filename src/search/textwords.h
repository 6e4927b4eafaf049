// The words of a document's text as a search sees them: the scanner's words (maximal runs of the
// letters A-Z and a-z) with where they lie, compared without regard to case. Pure: no I/O.
#pragma once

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

// A word of a text: where it lies.
struct TextWord {
  size_t begin = 0;
  size_t end = 0;
};

// Every word of `text`, in order.
std::vector<TextWord> textWords(std::string_view text);

// True when `word` equals `lower` (lower-case letters) but for case.
bool equalsFolded(std::string_view word, std::string_view lower);
// True when `word` begins with `lower` (lower-case letters) but for case.
bool startsWithFolded(std::string_view word, std::string_view lower);

// The indexes into `words` (of `text`) at which `phrase` (lower-case words) begins: its words
// one after another, but for case.
std::vector<size_t> phraseStarts(std::string_view text, const std::vector<TextWord>& words,
                                 const std::vector<std::string>& phrase);

}  // namespace ftindex
