/*
 * Takes documents out of the index, replaces them and records their facts again. The words to take
 * out are found by scanning the stored text, so that text must still be as it was when indexed.
 * Changes run inside changeWhole, where raiseUnlessOk turns a refusal into a raise and so ends the
 * callback before its next step.
 */
#include "db/remove.h"

#include <string>

#include "btree/treeremove.h"
#include "postings/postinglist.h"
#include "text/documentwords.h"
#include "text/textstore.h"
#include "text/wordset.h"

namespace ftindex {
namespace {

// No document of TEXTFILE begins at `offset`.
Status noDocumentAt(TEXTPTR offset) {
  return Status::refused(Status::Condition::NoDocumentAt, Status::Facts{.where = offset});
}

// The posting lists of a database, as removal asks for them.
class DatabasePostingRemoval : public PostingRemoval {
 public:
  explicit DatabasePostingRemoval(BlockStore& store) : store_(store) {}
  Result<NUMPTRS> remove(POSTINGSPTR* pptr, TEXTPTR low, TEXTPTR high) override {
    return removeDocumentPostings(store_, pptr, low, high);
  }

 private:
  BlockStore& store_;
};

}  // namespace

Status removeDocumentWords(Database& db, TEXTPTR docStart, TEXTPTR docEnd) {
  const std::optional<std::string_view> text = documentText(db.text(), docStart);
  if (!text) return noDocumentAt(docStart);
  WordSet words;
  words.inithash();
  collectDocumentWords(*text, db.wordFormat(), words);
  DatabasePostingRemoval lists(db.postings());
  Status removed;
  // A refusal ends the loop before another word is fetched, and hfree still runs after it.
  for (std::string_view word; removed.ok() && words.hgetnext(word) == 1;)
    removed = removeFromTree(db.tree(), lists, word, docStart, docEnd);
  words.hfree();
  return removed;
}

Status removeDocument(Database& db, TEXTPTR document) {
  const std::optional<std::string_view> text = documentText(db.text(), document);
  if (!text) return noDocumentAt(document);
  // The text of a removed document still lies in TEXTFILE, so finding it there is not enough: the
  // names have to be asked too.
  if (db.names().isRemoved(document))
    return Status::refused(Status::Condition::RemovedAlready, Status::Facts{.where = document});
  if (Status refused = refusalBeforeChanging(db, Status::Condition::NotRecorded, "the removal", true); !refused.ok())
    return refused;
  // One byte for the TAG, then the text: a document at 100 with 20 bytes of text ends before 121.
  const TEXTPTR end = document + 1 + static_cast<TEXTPTR>(text->size());
  return changeWhole(db, [&] {
    raiseUnlessOk(removeDocumentWords(db, document, end));
    db.names().appendRemoval(document);
  });
}

InsertOutcome replaceDocument(Database& db, TEXTPTR old, io::File input, const std::string& fname) {
  InsertOutcome outcome;
  outcome.status = changeWhole(db, [&] {
    raiseUnlessOk(removeDocument(db, old));
    outcome = insertDocument(db, std::move(input), fname);
    raiseUnlessOk(outcome.status);
  });
  // insertDocument may have filled these in before the change failed, so they are cleared to match
  // a collection that was left as it was.
  if (!outcome.status.ok()) {
    outcome.document.reset();
    outcome.words = 0;
  }
  return outcome;
}

Status updateRecord(Database& db, const DocumentRecord& record) {
  if (Status refused = refusalBeforeChanging(db, Status::Condition::NotRecorded, "the new facts", true);
      !refused.ok())
    return refused;
  return changeWhole(db, [&] { db.names().appendDocument(record); });
}

}  // namespace ftindex
