#include <optional>
#include <vector>

#include "btree/insert.h"
#include "common/commandscope.h"
#include "index/index.h"
#include "io/bytestream.h"
#include "text/comwords.h"
#include "text/scanner.h"
#include "text/textfile.h"
#include "text/wordset.h"

namespace ftindex {
namespace {

// Opens the document to insert: a regular file other than TEXTFILE. Anything else could make the
// copy block (a FIFO or device) or never end (TEXTFILE copied into itself). The document is read
// right away, so the size that comes with the examination is the one it reads.
std::optional<io::File> openInput(const Database& db, const std::string& fname) {
  std::optional<io::File> input = io::File::open(fname, io::File::Mode::ReadOnly);
  if (!input) return std::nullopt;
  input->rememberSize(true);
  if (!input->isRegular()) return std::nullopt;
  const std::optional<io::FileId> text = db.fptext.id();
  if (text && input->id() == text) return std::nullopt;
  return input;
}

// Adds every word of `in` that is not a common word, lower-cased, to `words`.
void collectWords(io::ByteStream& in, WordSet& words) {
  std::string word;
  while (getword(in, word) != END_OF_TEXT) {
    if (iscommon(word)) continue;  // tested before lower-casing: "The" is indexed as "the"
    strtolow(word);
    words.inhash(word);
  }
}

}  // namespace

void insert(Database& db, const std::string& fname) {
  CommandScope scope(db);
  std::optional<io::File> fpinp = openInput(db, fname);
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
  // A document that fits in memory is read once, then stored and scanned from there.
  std::vector<unsigned char> held;
  const bool inMemory = db.tuning.scanFromMemory && holdDocument(*fpinp, held);
  std::optional<TEXTPTR> StartNewText = inMemory ? appendHeldDocument(db, held) : appendDocument(db, *fpinp);
  if (!StartNewText) return;

  WordSet words;
  words.inithash();
  if (inMemory) {
    io::ByteStream in(held.data() + 1, held.size() - 1);
    collectWords(in, words);
  } else {
    io::ByteStream in(*fpinp, 0);
    collectWords(in, words);
  }
  std::string word;
  while (words.hgetnext(word) == 1) InsertTree(db, word, *StartNewText);
  words.hfree();
}

}  // namespace ftindex
