// The query language of a search, read into what it asks for. Pure: no I/O.
//
//   word      a document that holds the word (a whole run of letters, case aside)
//   pre*      one that holds a word beginning with the letters "pre" (a common word too)
//   "a b c"   one that holds the words one right after another (common words included: the
//             text holds them); inside the quotes any byte that is not a letter separates words
//   -term     one that does not hold the term (a word, a prefix or a phrase)
//   OR        between two terms: either
// Terms side by side must all hold, and that binds more tightly than OR: "a b OR c" finds the
// documents that hold a and b, and those that hold c. Each run of terms between ORs is a group;
// a group needs a term that is not negated.
//
// A bare word that is a common word, whatever its case, is refused: the index leaves such words
// out, so it can't be looked up. A refused term drops out of the query with a note; a query left
// without a group is an error. A term with a byte that can't be part of a word is an error that
// names the byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/status.h"

namespace ftindex {

enum class TermKind { Word, Prefix, Phrase };

struct SearchTerm {
  TermKind kind = TermKind::Word;
  std::vector<std::string> words;  // lower-case; one for a word or a prefix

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

ParsedQuery parseQuery(std::string_view query);

// The terms of `query` that add to a document's score, each once: the required ones.
std::vector<SearchTerm> scoredTerms(const ParsedQuery& query);

}  // namespace ftindex
