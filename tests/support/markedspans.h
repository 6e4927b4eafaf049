// A search hit's snippet as the tests of the search compare it: each span in brackets.
#pragma once

#include <string>

#include "search/search.h"

namespace ftindex::testing {

inline std::string marked(const SearchHit& hit) {
  std::string out;
  size_t at = 0;
  for (const SnippetSpan& span : hit.spans) {
    out += hit.snippet.substr(at, span.begin - at) + "[" + hit.snippet.substr(span.begin, span.end - span.begin) + "]";
    at = span.end;
  }
  return out + hit.snippet.substr(at);
}

}  // namespace ftindex::testing
