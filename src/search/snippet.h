// A snippet: the window of a document's text that shows the most of what a query matched. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "search/search.h"
#include "search/textwords.h"

namespace ftindex {

// Which query term each word of a text matched, if one did.
inline constexpr int kNoTerm = -1;

// The snippet of `text`, whose words are `words`, `matched` giving the term each matched (or
// kNoTerm): the `width` words from a little before the first match of the window that holds the
// most distinct terms (then the most matched words), earliest first. Layout whitespace (tab,
// newline, carriage return, vertical tab, form feed) shows as one blank a run, every other
// control byte and DEL as \xNN; the bytes after the last word up to the next blank go with it;
// "..." stands where the window cuts the text. The spans are those
// of the matched words, in the snippet's bytes.
void makeSnippet(std::string_view text, const std::vector<TextWord>& words, const std::vector<int>& matched,
                 size_t width, SearchHit& hit);

}  // namespace ftindex
