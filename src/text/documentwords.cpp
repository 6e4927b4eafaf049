#include "text/documentwords.h"

#include "text/scanner.h"
#include "util/status.h"

namespace ftindex {

void collectDocumentWords(std::string_view text, WordSet& words) {
  io::ByteStream in(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::string_view word;
  std::string lowered;
  while (nextWord(in, word) != END_OF_TEXT) addIndexedWord(words, word, lowered);
}

void forEachDocument(const TextStore& store, const DocumentVisitor& visit) {
  if (!startsDocument(store, 0))  // the offset of the byte read: -1 when the file is empty
    raise(Status::corrupted(
        format("error in buildIndex - %ld is not a TAG\n", store.file().size() == 0 ? -1L : 0L), 0));
  WordSet words;
  words.inithash();
  for (const int64_t start : documentStarts(store)) {
    collectDocumentWords(*documentText(store, static_cast<TEXTPTR>(start)), words);
    visit(static_cast<TEXTPTR>(start), words);
    words.hfree();
  }
}

}  // namespace ftindex
