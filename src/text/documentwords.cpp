/*
 * Turns each stored document into its set of indexable words for a visitor, reusing one set
 * throughout.
 */
#include "text/documentwords.h"

#include "text/comwords.h"
#include "text/scanner.h"
#include "text/unicodewords.h"
#include "util/status.h"

namespace ftindex {

void collectDocumentWords(std::string_view text, WordFormat format, WordSet& words) {
  if (format == WordFormat::Unicode) {
    UnicodeWords scanned(text);
    while (scanned.next())
      if (!iscommon(scanned.word())) words.inhash(scanned.word());
    return;
  }
  // Text from documentText ends before the next TAG, so on that path nextWord never returns
  // kGotTag with an empty word.
  io::ByteStream in(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::string_view word;
  while (nextWord(in, word) != kEndOfText) addIndexedWord(words, word);
}

void forEachDocument(const TextStore& store, WordFormat format, const DocumentVisitor& visit,
                     const std::function<bool(TEXTPTR docStart)>& passOver) {
  WordSet words;
  words.inithash();
  for (const int64_t start : documentStarts(store)) {
    if (passOver && passOver(static_cast<TEXTPTR>(start))) continue;
    // The dereference holds because documentStarts lists only offsets where a TAG stands.
    collectDocumentWords(*documentText(store, static_cast<TEXTPTR>(start)), format, words);
    visit(static_cast<TEXTPTR>(start), words);
    // Without this, the next document would inherit these words.
    words.hfree();
  }
}

}  // namespace ftindex
