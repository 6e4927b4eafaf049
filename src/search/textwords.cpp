#include "search/textwords.h"

namespace ftindex {

std::vector<TextWord> textWords(std::string_view text) {
  std::vector<TextWord> words;
  forEachTextWord(text, [&](std::string_view word, size_t at) { words.push_back({at, at + word.size()}); });
  return words;
}

bool startsWithFolded(std::string_view word, std::string_view lower) {
  if (word.size() < lower.size()) return false;
  for (size_t i = 0; i < lower.size(); ++i)
    if ((word[i] | 0x20) != lower[i]) return false;  // letters only: bit 5 folds A-Z onto a-z
  return true;
}

bool equalsFolded(std::string_view word, std::string_view lower) {
  return word.size() == lower.size() && startsWithFolded(word, lower);
}

std::vector<size_t> phraseStarts(std::string_view text, const std::vector<TextWord>& words,
                                 const std::vector<std::string>& phrase) {
  std::vector<size_t> starts;
  if (phrase.empty() || words.size() < phrase.size()) return starts;
  auto wordAt = [&](size_t i) { return text.substr(words[i].begin, words[i].end - words[i].begin); };
  for (size_t i = 0; i + phrase.size() <= words.size(); ++i) {
    size_t k = 0;
    while (k < phrase.size() && equalsFolded(wordAt(i + k), phrase[k])) ++k;
    if (k == phrase.size()) starts.push_back(i);
  }
  return starts;
}

}  // namespace ftindex
