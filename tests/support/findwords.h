// The promise of recovery, checked from the outside: every document of TEXTFILE is found by each
// of its words, but for those DOCNAMES marks removed, which none finds. Independent of
// ftindex-tool check, so that the check itself is under test too.
#pragma once

#include <cstdint>
#include <string>

namespace ftindex::testing {

struct WordsFound {
  int64_t documents = 0;  // documents in TEXTFILE
  int64_t lost = 0;       // live documents that some word of theirs does not find
  int64_t back = 0;       // removed documents that some word of theirs finds
  std::string firstMiss;  // the first such word and document, for the failure message
};

// Opens the database in `dir` read-only and looks up every word that indexing would have entered
// for each document (neither common nor too long for a key): its posting list must name the
// document, unless the document is removed, when it must not. A database that can't be searched
// counts every document as lost.
WordsFound findEveryWord(const std::string& dir);

}  // namespace ftindex::testing
