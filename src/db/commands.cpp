#include "db/commands.h"

#include "btree/treesearch.h"
#include "text/documentwords.h"
#include "text/wordset.h"

namespace ftindex {
namespace {

// Opens the document to insert: a regular file other than TEXTFILE, and its size. Anything else
// could make the copy block (a FIFO or device) or never end (TEXTFILE copied into itself).
std::optional<std::pair<io::File, int64_t>> openInput(const Database& db, const std::string& fname) {
  std::optional<io::File> input = io::File::open(fname, io::File::Mode::ReadOnly);
  if (!input) return std::nullopt;
  std::optional<io::FileFacts> facts = input->examine();
  if (!facts || !facts->regular || facts->id == db.text.file().id()) return std::nullopt;
  return std::pair{std::move(*input), facts->size};
}

// Enters the words of `words` into the tree under `docStart`, in the set's order.
void enterWords(Database& db, WordSet& words, TEXTPTR docStart, const std::function<void(const Status&)>& refused) {
  std::string word;
  while (words.hgetnext(word) == 1)
    if (Status entered = InsertTree(db, word, docStart); !entered.ok() && refused) refused(entered);
}

// A refusal to store anything while TEXTFILE can't be written: words indexed under a document
// that was never written would make later searches print whatever is appended next.
Status readOnlyRefusal(const std::string& what) {
  return Status::refused(format("Error: %s is open read-only - %s not inserted\n", TEXTFILE, what.c_str()));
}

// Stores a document with `append`, then enters its words, scanned where the document now lies in
// TEXTFILE: every byte stored, after its TAG.
void storeAndIndex(Database& db, const std::function<Result<TEXTPTR>()>& append, InsertOutcome& outcome) {
  outcome.status = statusOf([&] {
    Result<TEXTPTR> StartNewText = append();
    if (!StartNewText.ok()) raise(StartNewText.status());
    outcome.document = *StartNewText;
    WordSet words;
    words.inithash();
    collectDocumentWords(bytesFrom(db.text, *StartNewText + 1), words);
    GrowInSteps steps(db);
    enterWords(db, words, *StartNewText, [&](const Status& refused) { outcome.refusedWords.push_back(refused); });
    words.hfree();
  });
}

}  // namespace

InsertOutcome insertDocument(Database& db, const std::string& fname) {
  InsertOutcome outcome;
  std::optional<std::pair<io::File, int64_t>> fpinp = openInput(db, fname);
  if (!fpinp) {
    outcome.status = Status::refused(format("Error: Cannot Open Input Word File: %s\n", fname.c_str()));
    return outcome;
  }
  if (!db.text.writable()) {
    outcome.status = readOnlyRefusal(fname);
    return outcome;
  }
  storeAndIndex(db, [&] { return appendDocument(db.text, fpinp->first, fpinp->second); }, outcome);
  return outcome;
}

InsertOutcome insertText(Database& db, std::string_view text, const std::string& name) {
  InsertOutcome outcome;
  const std::string what = name.empty() ? "the text" : name;
  if (!db.text.writable())
    outcome.status = readOnlyRefusal(what);
  else if (holdsTag(text))
    outcome.status = Status::refused(
        format("Error: %s contains the byte 0x16 that separates documents - not inserted\n", what.c_str()));
  else
    storeAndIndex(db, [&] { return appendDocument(db.text, text); }, outcome);
  return outcome;
}

void buildIndex(Database& db, const std::function<void(TEXTPTR docStart)>& onDocument,
                const std::function<void(const Status&)>& refused) {
  GrowInSteps steps(db);
  forEachDocument(db.text, [&](TEXTPTR docStart, WordSet& words) {
    if (onDocument) onDocument(docStart);
    enterWords(db, words, docStart, refused);
  });
}

WordLookup lookupWord(Database& db, std::string typed) {
  WordLookup lookup{filterSearchWord(std::move(typed)), KEYNOTFOUND, Status()};
  if (lookup.word.searchable())
    lookup.status = statusOf([&] { lookup.list = treesearch(db.tree, 1, lookup.word.word); });
  return lookup;
}

}  // namespace ftindex
