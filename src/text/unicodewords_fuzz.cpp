// Fuzz target: the unicode word scanner (UnicodeWords) on arbitrary bytes, as they stand and, when
// they start with a UTF-16 byte-order mark, converted to UTF-8 as a unicode database stores them.
//
// Properties: the words' byte ranges are non-empty, ascending and inside the text; every word's
// folded form is non-empty, and scanned again it is one word, itself, from its first byte to its
// last (a folded form is a key that the check of a unicode database finds to be a word); the scan
// ends, having taken no more words than the text has bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzzing.h"
#include "text/unicodewords.h"

namespace ftindex {
namespace {

void checkWordsOf(std::string_view text) {
  UnicodeWords words(text);
  size_t previousEnd = 0, taken = 0;
  while (words.next()) {
    fuzzing::require(++taken <= text.size(), "each word takes a byte of its own");
    fuzzing::require(previousEnd <= words.begin() && words.begin() < words.end() && words.end() <= text.size(),
                     "the words' ranges ascend inside the text");
    previousEnd = words.end();
    const std::string folded(words.word());
    fuzzing::require(!folded.empty(), "a word is not empty");
    UnicodeWords again(folded);
    fuzzing::require(again.next() && again.word() == folded && again.begin() == 0 && again.end() == folded.size() &&
                         !again.next(),
                     "a folded form is one word that folds to itself");
  }
  fuzzing::require(!words.next(), "the scan stays at its end");
}

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkWordsOf(text);
  if (startsWithUtf16Mark(text)) {
    const std::string converted = utf8FromUtf16WithMark(text);
    fuzzing::require(converted.size() <= (size - 2) / 2 * 3 + 3, "a UTF-16 unit makes at most three bytes");
    checkWordsOf(converted);
  } else {
    fuzzing::require(utf8FromUtf16WithMark(text) == text, "text without a mark is left as it is");
  }
  return 0;
}
