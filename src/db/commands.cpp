#include "db/commands.h"

#include "btree/treesearch.h"
#include "text/documentwords.h"
#include "text/wordset.h"
#include "util/path.h"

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

// Records the name of the document at `document`, read from `fname`, before any of its words is
// indexed: a kill at any later point leaves a name that belongs to a document of TEXTFILE. A write
// that fails leaves neither the record nor, when that was cut off again, the document.
void nameDocument(Database& db, TEXTPTR document, const std::string& fname) {
  if (!db.names.writable()) return;
  const std::optional<std::string> cwd = io::workingDirectory();
  if (!cwd && !fname.starts_with('/')) return;
  const int64_t before = db.names.wholeEnd();
  try {
    db.names.append(document, io::absoluteName(cwd.value_or("/"), fname));
  } catch (const StatusError&) {
    if (db.names.file().size() <= before) db.text.file().truncate(document);
    throw;
  }
}

// Enters the words of `words` into the tree under `docStart`, in the set's order; returns how
// many were entered.
int64_t enterWords(Database& db, WordSet& words, TEXTPTR docStart, const std::function<void(const Status&)>& refused) {
  int64_t entered = 0;
  std::string word;
  while (words.hgetnext(word) == 1) {
    Status inserted = InsertTree(db, word, docStart);
    if (inserted.ok())
      ++entered;
    else if (refused)
      refused(inserted);
  }
  return entered;
}

}  // namespace

InsertOutcome insertDocument(Database& db, const std::string& fname) {
  InsertOutcome outcome;
  std::optional<std::pair<io::File, int64_t>> fpinp = openInput(db, fname);
  if (!fpinp) {
    outcome.status = Status::refused(format("Error: Cannot Open Input Word File: %s\n", fname.c_str()));
    return outcome;
  }
  // Indexing words under a document that was never written would make later searches print
  // whatever is appended next.
  if (!db.text.writable()) {
    outcome.status = Status::refused(format("Error: %s is open read-only - %s not inserted\n", TEXTFILE, fname.c_str()));
    return outcome;
  }
  outcome.status = statusOf([&] {
    Result<TEXTPTR> StartNewText = appendDocument(db.text, fpinp->first, fpinp->second);
    if (!StartNewText.ok()) raise(StartNewText.status());
    nameDocument(db, *StartNewText, fname);
    outcome.document = *StartNewText;
    // The document is scanned where it now lies in TEXTFILE: every byte copied, after its TAG.
    WordSet words;
    words.inithash();
    collectDocumentWords(bytesFrom(db.text, *StartNewText + 1), words);
    GrowInSteps steps(db);
    outcome.words =
        enterWords(db, words, *StartNewText, [&](const Status& refused) { outcome.refusedWords.push_back(refused); });
    words.hfree();
  });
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
