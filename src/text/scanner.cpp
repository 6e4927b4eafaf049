#include "text/scanner.h"

#include <algorithm>
#include <cstdio>

#include "common/def.h"

namespace ftindex {

int getword(io::ByteStream& in, std::string& word) {
  in.skipWhile([](unsigned char c) { return c != TAG && !isletter(c); });
  const int c = in.get();
  if (c == -1) return END_OF_TEXT;
  word.clear();
  if (c == TAG) return GOT_TAG;
  word.push_back(static_cast<char>(c));
  in.appendWhile(word, [](unsigned char c) { return isletter(c); });  // the separator stays unread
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
