#include "text/documentwords.h"

#include "text/scanner.h"
#include "util/status.h"

namespace ftindex {

void collectDocumentWords(std::string_view text, WordSet& words) {
  io::ByteStream in(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::string_view word;
  while (nextWord(in, word) != kEndOfText) addIndexedWord(words, word);
}

void forEachDocument(const TextStore& store, const DocumentVisitor& visit,
                     const std::function<bool(TEXTPTR docStart)>& passOver) {
  WordSet words;
  words.inithash();
  for (const int64_t start : documentStarts(store)) {
    if (passOver && passOver(static_cast<TEXTPTR>(start))) continue;
    collectDocumentWords(*documentText(store, static_cast<TEXTPTR>(start)), words);
    visit(static_cast<TEXTPTR>(start), words);
    words.hfree();
  }
}

}  // namespace ftindex
