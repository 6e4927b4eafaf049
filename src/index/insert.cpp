#include <sys/stat.h>

#include <optional>

#include "btree/insert.h"
#include "index/index.h"
#include "io/bytestream.h"
#include "text/comwords.h"
#include "text/scanner.h"
#include "text/textfile.h"
#include "text/wordset.h"

namespace ftindex {
namespace {

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the document to insert: a regular file other than TEXTFILE. Anything else could make the
// copy block (a FIFO or device) or never end (TEXTFILE copied into itself).
std::optional<io::File> openInput(const Database& db, const std::string& fname) {
  std::optional<io::File> input = io::File::open(fname, io::File::Mode::ReadOnly);
  struct stat in, text;
  if (!input || ::fstat(input->fd(), &in) != 0 || !S_ISREG(in.st_mode)) return std::nullopt;
  if (::fstat(db.fptext.fd(), &text) == 0 && sameFile(in, text)) return std::nullopt;
  return input;
}

}  // namespace

void insert(Database& db, const std::string& fname) {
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
  std::optional<TEXTPTR> StartNewText = appendDocument(db, *fpinp);
  if (!StartNewText) return;

  WordSet words;
  std::string word;
  io::ByteStream in(*fpinp, 0);
  words.inithash();
  while (getword(in, word) != END_OF_TEXT) {
    if (iscommon(word)) continue;  // tested before lower-casing: "The" is indexed as "the"
    strtolow(word);
    words.inhash(word);
  }
  while (words.hgetnext(word) == 1) InsertTree(db, word, *StartNewText);
  words.hfree();
}

}  // namespace ftindex
