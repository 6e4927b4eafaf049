#include <optional>

#include "btree/treeinsert.h"
#include "db/commands.h"
#include "util/bytestream.h"
#include "text/scanner.h"
#include "text/textfile.h"
#include "text/wordset.h"

namespace ftindex {
namespace {

// Opens the document to insert: a regular file other than TEXTFILE, and its size. Anything else
// could make the copy block (a FIFO or device) or never end (TEXTFILE copied into itself).
std::optional<std::pair<io::File, int64_t>> openInput(const Database& db, const std::string& fname) {
  std::optional<io::File> input = io::File::open(fname, io::File::Mode::ReadOnly);
  if (!input) return std::nullopt;
  std::optional<io::FileFacts> facts = input->examine();
  if (!facts || !facts->regular || facts->id == db.fptext.id()) return std::nullopt;
  return std::pair{std::move(*input), facts->size};
}

// Adds every word of `in` as indexing enters it to `words`.
void collectWords(io::ByteStream& in, WordSet& words) {
  std::string_view word;
  std::string lowered;
  while (nextWord(in, word) != END_OF_TEXT) addIndexedWord(words, word, lowered);
}

}  // namespace

void insert(Database& db, const std::string& fname) {
  std::optional<std::pair<io::File, int64_t>> fpinp = openInput(db, fname);
  if (!fpinp) {
    std::fprintf(db.out, "Error: Cannot Open Input Word File: %s\n", fname.c_str());
    return;
  }
  // Indexing words under a document that was never written would make later searches print
  // whatever is appended next.
  if (!db.fptext.writable()) {
    std::fprintf(db.out, "Error: %s is open read-only - %s not inserted\n", TEXTFILE, fname.c_str());
    return;
  }
  std::optional<TEXTPTR> StartNewText = appendDocument(db, fpinp->first, fpinp->second);
  if (!StartNewText) return;

  // The document is scanned where it now lies in TEXTFILE: every byte copied, after its TAG.
  io::ByteStream in(db.fptext, *StartNewText + 1);
  WordSet words;
  words.inithash();
  collectWords(in, words);
  GrowInSteps steps(db);
  std::string word;
  while (words.hgetnext(word) == 1) InsertTree(db, word, *StartNewText);
  words.hfree();
}

}  // namespace ftindex
