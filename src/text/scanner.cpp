#include "text/scanner.h"

#include <algorithm>
#include <cstdio>

#include "common/def.h"

namespace ftindex {

int getword(io::ByteStream& in, std::string& word) {
  int c;
  for (;;) {
    c = in.get();
    if (c == -1) return END_OF_TEXT;
    if (c == TAG) {
      word.clear();
      return GOT_TAG;
    }
    if (isletter(c)) break;
  }
  word.assign(1, static_cast<char>(c));
  while ((c = in.get()) != -1 && isletter(c)) word.push_back(static_cast<char>(c));
  if (c != -1) in.unget();  // the separator is read again next time
  return GOT_WORD;
}

bool check_word(std::FILE* out, std::string_view word) {
  if (std::all_of(word.begin(), word.end(), [](char c) { return isletter(static_cast<unsigned char>(c)); }))
    return true;
  std::fprintf(out, "illegal word:|%s|\n", std::string(word).c_str());
  return false;
}

void strtolow(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace ftindex
