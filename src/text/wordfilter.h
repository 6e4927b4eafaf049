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
};

// Filters `typed`: the common-word test comes before lower-casing.
FilteredWord filterSearchWord(std::string typed);

// What the filter says of `word`, in the system's words: for an over-long word the warning
// ("ERROR in \"search\":  Length of key Exceeds Maximum Allowed" and " and key May Be
// Truncated"), then for a refused one why ("\"%s\" is a common word - no searching is done" or
// "illegal word:|%s|"); each line ends with its newline, and a searchable word of a fit length
// says nothing.
std::string filterMessages(const FilteredWord& word);

}  // namespace ftindex
