#include "text/scanner.h"

#include <algorithm>

#include "util/types.h"
#include "text/comwords.h"

namespace ftindex {

int nextWord(io::ByteStream& in, std::string_view& word) {
  in.skipWhile([](unsigned char c) { return c != TAG && !isletter(c); });
  word = {};
  const int c = in.get();
  if (c == -1) return kEndOfText;
  if (c == TAG) return kGotTag;
  in.unget();
  word = in.takeWhile([](unsigned char c) { return isletter(c); });  // the separator stays unread
  return kGotWord;
}

int getword(io::ByteStream& in, std::string& word) {
  std::string_view found;
  const int result = nextWord(in, found);
  word.assign(found);
  return result;
}

void addIndexedWord(WordSet& words, std::string_view word) {
  if (!iscommon(word)) words.inhashLowerCased(word);
}

bool check_word(std::string_view word) {
  return std::all_of(word.begin(), word.end(), [](char c) { return isletter(static_cast<unsigned char>(c)); });
}

void strtolow(std::string& s) {
  // Without a branch per byte: 'a' - 'A' is the bit 0x20, added to the bytes A-Z alone.
  for (char& c : s) c = static_cast<char>(c + ((static_cast<unsigned char>(c - 'A') < 26) << 5));
}

}  // namespace ftindex
