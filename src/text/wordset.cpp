#include "text/wordset.h"

#include <algorithm>
#include <cstring>

namespace ftindex {

int WordSet::hash(std::string_view word) {
  int sum = 0;
  for (char c : word) sum += static_cast<signed char>(c);
  // Words are letters, so the sum is never negative; a negative remainder is folded into range.
  return (sum % HASHSIZE + HASHSIZE) % HASHSIZE;
}

void WordSet::inithash() {
  text_.clear();
  words_.clear();
  next_.clear();
  hashtab_.fill(kNone);
  std::fill(index_.begin(), index_.end(), 0);
  position_ = -1;
  np_ = kNone;
}

size_t WordSet::slotOf(std::string_view word) const {
  // Eight bytes at a time, then the rest as one number; mixed by multiplying, the high bits kept.
  uint64_t h = word.size() * 0x9e3779b97f4a7c15ull;
  size_t k = 0;
  for (; k + 8 <= word.size(); k += 8) {
    uint64_t chunk;
    std::memcpy(&chunk, word.data() + k, sizeof chunk);
    h = (h ^ chunk) * 0xbf58476d1ce4e5b9ull;
  }
  uint64_t rest = 0;
  for (; k < word.size(); ++k) rest = rest << 8 | static_cast<unsigned char>(word[k]);
  h = (h ^ rest) * 0x94d049bb133111ebull;
  h ^= h >> 29;
  const size_t mask = index_.size() - 1;
  for (size_t slot = h & mask;; slot = (slot + 1) & mask)
    if (index_[slot] == 0 || wordAt(index_[slot] - 1) == word) return slot;
}

// Doubles the index (from 64 slots) and places every word again; kept at most half full, so that
// a search always meets an empty slot soon.
void WordSet::growIndex() {
  index_.assign(std::max<size_t>(64, 2 * index_.size()), 0);
  for (uint32_t k = 0; k < words_.size(); ++k) index_[slotOf(wordAt(k))] = k + 1;
}

void WordSet::inhash(std::string_view word) {
  if (2 * (words_.size() + 1) > index_.size()) growIndex();
  const size_t slot = slotOf(word);
  if (index_[slot] != 0) return;
  const uint32_t at = static_cast<uint32_t>(words_.size());
  words_.push_back(Span{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(word.size())});
  text_.insert(text_.end(), word.begin(), word.end());
  index_[slot] = at + 1;
  uint32_t& head = hashtab_[hash(word)];  // pushed at the head of its chain
  next_.push_back(head);
  head = at;
}

int WordSet::hgetnext(std::string_view& word) {
  if (np_ == kNone) {
    do ++position_;
    while (position_ < HASHSIZE && hashtab_[position_] == kNone);
    if (position_ == HASHSIZE) {
      position_ = -1;
      return -1;
    }
    np_ = hashtab_[position_];
  }
  word = wordAt(np_);
  np_ = next_[np_];
  return 1;
}

void WordSet::hfree() {
  std::vector<char>().swap(text_);
  std::vector<Span>().swap(words_);
  std::vector<uint32_t>().swap(next_);
  std::vector<uint32_t>().swap(index_);
  hashtab_.fill(kNone);
  position_ = -1;
  np_ = kNone;
}

std::vector<std::string_view> WordSet::bucket(int b) const {
  std::vector<std::string_view> chain;
  for (uint32_t k = hashtab_[b]; k != kNone; k = next_[k]) chain.push_back(wordAt(k));
  return chain;
}

}  // namespace ftindex
