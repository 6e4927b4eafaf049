// The deep check: whether the posting lists hold, entry for entry, what indexing the documents of
// TEXTFILE that DOCNAMES does not mark removed again would give. The documents are re-indexed in memory (nothing is written), with
// the same scanner, filters, word set and key-length limit as indexing, and compared key by key.
//
// A key that indexing refused because no split could fit it into a page is not modelled: with
// long keys in small pages such a key shows here as missing from the index.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "btree/keyorder.h"
#include "db/database.h"
#include "check/problems.h"
#include "check/treewalk.h"

namespace ftindex {

class ContentCheck {
 public:
  // Re-indexes the documents of TEXTFILE, from its first TAG on, as rebuild indexes them; and,
  // where DOCNAMES records removals, replays the insertions and removals in the order they were
  // made, since a key keeps the spelling of the word that entered it when it was last empty.
  explicit ContentCheck(Database& db);

  // Reports each key of the tree that no document gives, and each whose stored text is not the
  // word that first entered it. Where documents were removed, a plain rebuild since may have
  // spelled a key as the first document that held it then, which no record tells: a key spelled
  // as any document that holds it, removed or not, is then no problem.
  void compareKeys(const std::vector<LeafEntry>& entries, Problems& problems);

  // Reports a list that differs from the documents that give its key.
  void compareList(const LeafEntry& entry, const std::vector<TEXTPTR>& list, Problems& problems) const;

  // Reports each key that the documents give and the tree lacks. After compareKeys.
  void reportMissing(Problems& problems) const;

 private:
  struct Expected {
    std::string word;                // the word that entered the key when it was last empty
    int64_t entries = 0;             // entries its list has at this point of the replay
    std::vector<TEXTPTR> documents;  // one entry per distinct word of a document with this key,
                                     // of the documents not removed
    std::vector<std::string> spellings;  // of every document with this key, each once
    bool inTree = false;
  };

  // Replays the insertion (or the removal) of the document at `document` into keys_.
  void replay(Database& db, TEXTPTR document, bool removal, bool removedSince);

  std::map<std::string, Expected, KeyLess> keys_;  // by key, in the tree's key order
  bool removals_ = false;            // DOCNAMES records that documents were removed
};

}  // namespace ftindex
