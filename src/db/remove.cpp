#include "db/remove.h"

#include <string>

#include "btree/treeremove.h"
#include "postings/postinglist.h"
#include "text/documentwords.h"
#include "text/textstore.h"
#include "text/wordset.h"

namespace ftindex {
namespace {

// The posting lists of a database, as removal asks for them.
class DatabasePostingRemoval : public PostingRemoval {
 public:
  explicit DatabasePostingRemoval(BlockStore& store) : store_(store) {}
  Result<NUMPTRS> remove(POSTINGSPTR* pptr, TEXTPTR low, TEXTPTR high) override {
    return RemoveDocumentPostings(store_, pptr, low, high);
  }

 private:
  BlockStore& store_;
};

}  // namespace

Status removeDocumentWords(Database& db, TEXTPTR docStart, TEXTPTR docEnd) {
  const std::optional<std::string_view> text = documentText(db.text, docStart);
  if (!text) return Status::refused(format("no document of %s begins at offset %d\n", TEXTFILE, docStart));
  WordSet words;
  words.inithash();
  collectDocumentWords(*text, words);
  DatabasePostingRemoval lists(db.postings);
  Status removed;
  for (std::string word; removed.ok() && words.hgetnext(word) == 1;)
    removed = RemoveFromTree(db.tree, lists, word, docStart, docEnd);
  words.hfree();
  return removed;
}

}  // namespace ftindex
