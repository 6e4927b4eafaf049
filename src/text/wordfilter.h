// The filter of a typed word, which s and S, the range queries and the tool's queries share: a
// word is searched as indexing would have entered it, so a common word or one that is not all
// letters is refused, and any other is lower-cased.
#pragma once

#include <string>
#include <string_view>

namespace ftindex {

struct FilteredWord {
  enum class Verdict {
    Searchable,  // `word` is lower-cased, ready to be looked up
    Common,      // one of the common words (as typed: "The" is not one, "the" is)
    Illegal,     // holds a character that is not a letter
  };
  std::string word;       // as typed, lower-cased when searchable
  Verdict verdict;
  bool overLong = false;  // longer than MAXWORDSIZE: searched all the same, with a warning

  bool searchable() const { return verdict == Verdict::Searchable; }
  bool operator==(const FilteredWord&) const = default;
};

// Filters `typed`: the common-word test comes before lower-casing. What the filter says of a word
// is worded at the edge (messages::linesOf).
FilteredWord filterSearchWord(std::string typed);

}  // namespace ftindex
