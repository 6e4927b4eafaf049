// The query language of a search, read into what it asks for. Pure: no I/O.
//
//   word      a document that holds the word (a whole word of the database's format, case aside;
//             in the unicode format accents aside too: "café", "CAFE" and "cafe" are one word)
//   pre*      one that holds a word beginning with "pre" (a common word too)
//   "a b c"   one that holds the words one right after another (common words included: the
//             text holds them); inside the quotes whatever is not part of a word separates words
//   -term     one that does not hold the term (a word, a prefix or a phrase)
//   OR        between two terms: either
// Terms side by side must all hold, and that binds more tightly than OR: "a b OR c" finds the
// documents that hold a and b, and those that hold c. Each run of terms between ORs is a group;
// a group needs a term that is not negated.
//
// The words of a term are those of the database's word format (search/textwords.h). In the
// letters format a term other than a phrase must be letters alone: one that holds anything else is
// an error that names the first character a unicode database would take as part of a word (a
// digit, a letter outside A-Z: such a database can hold the term), or else the first byte, which no
// word holds. In the unicode format a term is read as text: one that reads as several words (a
// run of Han characters, each a word of its own, or words joined by punctuation, "x86-64") is the
// phrase of those words, and one that holds no word is an error; pre* needs one word before its
// '*', folded as a prefix.
//
// A bare word that is a common word, whatever its case (in the unicode format once folded), is
// refused: the index leaves such words out, so it can't be looked up. A refused term drops out of
// the query with a note; a query left without a group is an error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/wordformat.h"
#include "util/status.h"

namespace ftindex {

enum class TermKind { Word, Prefix, Phrase };

struct SearchTerm {
  TermKind kind = TermKind::Word;
  std::vector<std::string> words;  // as the format compares them (lower-cased, folded); one for a word or a prefix

  bool operator==(const SearchTerm&) const = default;
};

// Terms that must all hold, less any document that holds one of the excluded.
struct TermGroup {
  std::vector<SearchTerm> required;
  std::vector<SearchTerm> excluded;

  bool operator==(const TermGroup&) const = default;
};

struct ParsedQuery {
  std::vector<TermGroup> groups;  // a document matches when it matches one of them
  std::vector<Status> notes;      // each term left out, refused (PhraseWithoutWords, CommonTerm...)
  Status error;                   // why the query can't be searched (Code::Invalid); ok when it can
};

// `query` read by the rules of `format`.
ParsedQuery parseQuery(std::string_view query, WordFormat format);

// The terms of `query` that add to a document's score, each once: the required ones.
std::vector<SearchTerm> scoredTerms(const ParsedQuery& query);

}  // namespace ftindex
