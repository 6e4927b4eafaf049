// A snippet: the window of a document's text that shows the most of what a query matched. Pure.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "search/search.h"
#include "search/textwords.h"

namespace ftindex {

// Where a term of the query occurs in a text.
struct TermMatch {
  TextRange range;
  int term = 0;
};

// The snippet of the text of `words`, given where the query's terms occur in it (`matches`,
// ascending by where they begin): the `width` words from a little before the match whose window
// holds the most distinct terms (then the most matches), the earliest of those; without a match,
// its first words. Layout whitespace (tab, newline, carriage return, vertical tab, form feed) shows as one
// blank a run, every other control byte and DEL as \xNN; the bytes after the last word up to the
// next blank or word go with it; "..." stands where the window cuts the text, always between
// characters. The spans are those of the words that lie in a match, in the snippet's bytes: the
// text's own bytes ("Café" whole for a match of "cafe"). Only the windows of the first matches
// are weighed, so that a word met thousands of times costs no more than a few hundred.
void makeSnippet(const TextWords& words, const std::vector<TermMatch>& matches, size_t width, SearchHit& hit);

}  // namespace ftindex
