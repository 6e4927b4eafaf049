/*
 * Rebuilds the index from the stored text: forEachDocument gathers the words between one TAG and
 * the next, and buildIndex enters each document's words into the tree under the offset of its
 * opening TAG.
 */
#include "btree/treeinsert.h"
#include "util/fatal.h"
#include "db/commands.h"
#include "util/bytestream.h"
#include "text/scanner.h"

namespace ftindex {

void forEachDocument(Database& db, const DocumentVisitor& visit) {
  io::ByteStream text(db.fptext, 0);
  if (text.get() != TAG)  // the offset of the byte read: -1 when the file is empty
    die(-1, "error in buildIndex - %ld is not a TAG\n", static_cast<long>(text.tell() - 1));

  WordSet words;
  std::string_view word;
  std::string lowered;
  TEXTPTR docStart = 0;
  words.inithash();
  for (;;) {
    int result;
    while ((result = nextWord(text, word)) == GOT_WORD) addIndexedWord(words, word, lowered);
    // The visit comes before the test for the end, so the last document, which no TAG follows, is
    // visited too.
    visit(docStart, words);
    words.hfree();
    if (result != GOT_TAG) break;
    docStart = static_cast<TEXTPTR>(text.tell() - 1);  // the TAG just read opens the next document
  }
}

void buildIndex(Database& db, const std::function<void(TEXTPTR docStart)>& onDocument) {
  GrowInSteps steps(db);
  forEachDocument(db, [&](TEXTPTR docStart, WordSet& words) {
    if (onDocument) onDocument(docStart);
    std::string word;
    while (words.hgetnext(word) == 1) InsertTree(db, word, docStart);
  });
}

}  // namespace ftindex
