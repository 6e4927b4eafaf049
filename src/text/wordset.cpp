#include "text/wordset.h"

#include <algorithm>

namespace ftindex {

int WordSet::hash(std::string_view word) {
  int sum = 0;
  for (char c : word) sum += static_cast<signed char>(c);
  // Words are letters, so the sum is never negative; a negative remainder is folded into range.
  return (sum % HASHSIZE + HASHSIZE) % HASHSIZE;
}

void WordSet::inithash() {
  for (auto& chain : hashtab_) chain.clear();
  position_ = -1;
  next_ = 0;
}

void WordSet::inhash(std::string_view word) {
  auto& chain = hashtab_[hash(word)];
  if (std::find(chain.begin(), chain.end(), word) == chain.end()) chain.emplace_back(word);
}

int WordSet::hgetnext(std::string& word) {
  if (next_ == 0) {
    do ++position_;
    while (position_ < HASHSIZE && hashtab_[position_].empty());
    if (position_ == HASHSIZE) {
      position_ = -1;
      return -1;
    }
    next_ = hashtab_[position_].size();
  }
  word = hashtab_[position_][--next_];
  return 1;
}

void WordSet::hfree() {
  for (auto& chain : hashtab_) std::vector<std::string>().swap(chain);
  position_ = -1;
  next_ = 0;
}

void WordSet::hprint(std::FILE* out) const {
  for (int i = 0; i < HASHSIZE; ++i) {
    if (hashtab_[i].empty()) continue;
    std::fprintf(out, "slot %d: ", i);
    for (auto it = hashtab_[i].rbegin(); it != hashtab_[i].rend(); ++it) std::fprintf(out, "%s ", it->c_str());
    std::fprintf(out, "\n");
  }
}

}  // namespace ftindex
