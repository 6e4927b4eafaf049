// The filter of a typed word, which s and S, the range queries and the tool's queries share: a
// word is searched as indexing would have entered it, so a common word or one that is not a word
// of the database's format is refused, and any other is lower-cased (in the unicode format,
// folded: "Café" is searched as "cafe").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/wordformat.h"

namespace ftindex {

struct FilteredWord {
  enum class Verdict {
    Searchable,  // `word` is lower-cased, ready to be looked up
    Common,      // one of the common words (as typed: "The" is not one, "the" is)
    Illegal,     // holds a character that is not a letter (unicode: is not one word)
  };
  std::string word;       // as typed, lower-cased (folded) when searchable
  Verdict verdict;
  bool overLong = false;  // longer than MAXWORDSIZE: searched all the same, with a warning

  bool searchable() const { return verdict == Verdict::Searchable; }
  bool operator==(const FilteredWord&) const = default;
};

// Filters `typed` as a word of `format`. In the letters format the common-word test comes before
// lower-casing, as indexing tests it ("The" is searched); in the unicode format `typed` must be
// one word, whole, and is tested once folded, as indexing tests it ("The" is common). What the
// filter says of a word is worded at the edge (messages::linesOf).
FilteredWord filterSearchWord(std::string typed, WordFormat format);

// The folded form of `typed` when it is one word of the unicode format, whole (nothing before or
// after it); none otherwise. The empty word is none.
std::optional<std::string> foldedWord(std::string_view typed);

// `typed` as the beginning of words of `format`: lower-cased when it is letters only, or in the
// unicode format folded as a word; the empty prefix as it is. None when no word of the format can
// begin with it, which is refused as an illegal word.
std::optional<std::string> searchablePrefix(std::string typed, WordFormat format);

}  // namespace ftindex
