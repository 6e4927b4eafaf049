/*
 * Builds in memory the index that the stored documents should have, then holds the tree and its
 * posting lists against it. The constructor turns the document starts and the records of DOCNAMES
 * into one sequence of insertions and removals, and replays each step into a map that uses the
 * tree's own key order. The comparisons read that map. compareKeys also marks the keys it meets,
 * and reportMissing relies on those marks, so it has to run last.
 */
#include "check/contentcheck.h"

#include "btree/keyorder.h"
#include "btree/treeinsert.h"
#include <algorithm>
#include <limits>

#include "db/namestore.h"
#include "text/documentwords.h"
#include "text/textstore.h"
#include "text/wordset.h"

namespace ftindex {

namespace {

// One step of a database's history: a document inserted, or removed.
struct Step {
  TEXTPTR document;
  bool removal;
};

// The insertions and removals of the documents that begin at `starts`, in the order they were
// made: the documents go in in the order of their offsets, and the records of DOCNAMES, in the
// order they were appended, place each removal after the insertions recorded before it.
std::vector<Step> historyOf(const std::vector<int64_t>& starts, const DocumentNames& names) {
  std::vector<Step> history;
  size_t inserted = 0;
  // The count only moves forward, so a record that names an earlier document again inserts
  // nothing. With starts 0, 10 and 20 and a removal of 0 recorded after the name of 10, the steps
  // are: insert 0, insert 10, remove 0, insert 20.
  auto insertThrough = [&](TEXTPTR document) {
    for (; inserted < starts.size() && starts[inserted] <= document; ++inserted)
      history.push_back({static_cast<TEXTPTR>(starts[inserted]), false});
  };
  for (const StoredRecord& stored : names.records()) {
    insertThrough(stored.record.document);
    if (stored.type == RecordType::Removed) history.push_back({stored.record.document, true});
  }
  // Documents that lie after the last recorded offset still have to be inserted.
  insertThrough(std::numeric_limits<TEXTPTR>::max());
  return history;
}

}  // namespace

ContentCheck::ContentCheck(Database& db) : keys_(KeyLess{db.keyOrder()}) {
  if (db.text().file().size() == 0) return;
  const std::vector<int64_t> starts = documentStarts(db.text());
  const int64_t first = firstDocumentStart(db.text(), starts);
  const DocumentNames names(db.names());
  for (const Step& step : historyOf(starts, names)) {
    removals_ = removals_ || step.removal;
    if (step.document >= first) replay(db, step.document, step.removal, names.removed(step.document));
  }
}

void ContentCheck::replay(Database& db, TEXTPTR document, bool removal, bool removedSince) {
  const std::optional<std::string_view> text = documentText(db.text(), document);
  if (!text) return;  // a removal of no document, which the check of DOCNAMES reports
  WordSet words;
  words.inithash();
  collectDocumentWords(*text, db.wordFormat(), words);
  for (std::string_view word; words.hgetnext(word) == 1;) {
    if (keyTooLong(db.PAGESIZE(), word)) continue;
    auto found = keys_.find(word);
    if (found == keys_.end()) found = keys_.emplace(std::string(word), Expected{}).first;
    Expected& key = found->second;
    if (removal) {
      // Stopping at zero lets the next insertion still find the key empty and set its spelling.
      key.entries = std::max<int64_t>(key.entries - 1, 0);
      continue;
    }
    // The count follows the replay: a key entered by one word, emptied, then entered by another
    // takes the second spelling.
    if (key.entries++ == 0) key.word = word;
    // This list holds the final state instead: a document removed later is never added, so nothing
    // has to be erased. Two words of one document that share a key add its offset twice.
    if (!removedSince) key.documents.push_back(document);
    if (std::ranges::find(key.spellings, word) == key.spellings.end()) key.spellings.emplace_back(word);
  }
  words.hfree();
}

void ContentCheck::compareKeys(const std::vector<LeafEntry>& entries, Problems& problems) {
  for (const LeafEntry& entry : entries) {
    auto key = keys_.find(entry.key);
    if (key == keys_.end()) {
      problems.report("key %s (page %d): no document of %s holds it", quoted(entry.key).c_str(), entry.page,
                      TEXTFILE);
      continue;
    }
    // Set even when the spelling is wrong, so that reportMissing does not report the key again.
    key->second.inTree = true;
    const bool spelledAsADocument = removals_ && std::ranges::find(key->second.spellings, entry.key) !=
                                                     key->second.spellings.end();
    if (key->second.word != entry.key && !spelledAsADocument)
      problems.report("key %s (page %d): stored as %s, indexing enters it as %s", quoted(entry.key).c_str(),
                      entry.page, quoted(entry.key).c_str(), quoted(key->second.word).c_str());
  }
}

void ContentCheck::compareList(const LeafEntry& entry, const std::vector<TEXTPTR>& list, Problems& problems) const {
  auto key = keys_.find(entry.key);
  if (key == keys_.end()) return;  // reported by compareKeys
  const std::vector<TEXTPTR>& expected = key->second.documents;
  const std::string name = quoted(entry.key);
  if (list.size() != expected.size()) {
    problems.report("key %s (page %d): %zu documents in its list, indexing %s gives %zu", name.c_str(), entry.page,
                    list.size(), TEXTFILE, expected.size());
    return;
  }
  // Only the first difference is reported, since one shifted entry can make all the later ones
  // differ.
  for (size_t k = 0; k < list.size(); ++k) {
    if (list[k] == expected[k]) continue;
    problems.report("key %s (page %d): entry %zu is document %d, indexing %s gives %d", name.c_str(), entry.page, k + 1,
                    list[k], TEXTFILE, expected[k]);
    return;
  }
}

void ContentCheck::reportMissing(Problems& problems) const {
  // A key whose documents are all removed is rightly absent from the tree.
  for (const auto& [spelling, key] : keys_)
    if (!key.inTree && !key.documents.empty())
      problems.report("word %s: in %zu documents of %s, missing from the index", quoted(key.word).c_str(),
                      key.documents.size(), TEXTFILE);
}

}  // namespace ftindex
