#include "text/wordset.h"

#include <algorithm>

#include "text/wordchunks.h"

namespace ftindex {

int WordSet::hash(std::string_view word) {
  int sum = 0;
  for (char c : word) sum += static_cast<signed char>(c);
  // Words are letters, so the sum is never negative; a negative remainder is folded into range.
  return (sum % HASHSIZE + HASHSIZE) % HASHSIZE;
}

void WordSet::inithash() {
  if (words_.size() > kKeptWords) {
    hfree();
    return;
  }
  text_.clear();
  words_.clear();
  next_.clear();
  hashtab_.fill(kNone);
  std::fill(index_.begin(), index_.end(), 0);
  position_ = -1;
  np_ = kNone;
}

namespace {

// True when the bytes of `word` after its head, lower-cased when kLowerCase, are those of
// `stored`, a word of the same size.
template <bool kLowerCase>
bool tailsEqual(std::string_view word, std::string_view stored) {
  for (size_t k = kChunk; k < word.size(); k += kChunk)
    if (chunkAt<kLowerCase>(word, k) != chunkAt<false>(stored, k)) return false;
  return true;
}

}  // namespace

template <bool kLowerCase>
size_t WordSet::slotOf(uint64_t head, std::string_view word) const {
  // Mixed by multiplying, a chunk at a time, the high bits folded down.
  uint64_t h = (head ^ word.size() * 0x9e3779b97f4a7c15ull) * 0xbf58476d1ce4e5b9ull;
  for (size_t k = kChunk; k < word.size(); k += kChunk) h = (h ^ chunkAt<kLowerCase>(word, k)) * 0xbf58476d1ce4e5b9ull;
  h = (h ^ h >> 31) * 0x94d049bb133111ebull;
  h ^= h >> 29;
  const size_t mask = index_.size() - 1;
  for (size_t slot = h & mask;; slot = (slot + 1) & mask) {
    if (index_[slot] == 0) return slot;
    const uint32_t k = index_[slot] - 1;
    const Span& span = words_[k];
    if (span.head == head && span.size == word.size() && (word.size() <= kChunk || tailsEqual<kLowerCase>(word, wordAt(k))))
      return slot;
  }
}

// Doubles the index (from 64 slots) and places every word again; kept at most half full, so that
// a search always meets an empty slot soon.
void WordSet::growIndex() {
  index_.assign(std::max<size_t>(64, 2 * index_.size()), 0);
  for (uint32_t k = 0; k < words_.size(); ++k) index_[slotOf<false>(words_[k].head, wordAt(k))] = k + 1;
}

template <bool kLowerCase>
void WordSet::add(std::string_view word) {
  if (2 * (words_.size() + 1) > index_.size()) growIndex();
  const uint64_t head = chunkAt<kLowerCase>(word, 0);
  const size_t slot = slotOf<kLowerCase>(head, word);
  if (index_[slot] != 0) return;
  const uint32_t at = static_cast<uint32_t>(words_.size());
  const size_t from = text_.size();
  words_.push_back(Span{head, static_cast<uint32_t>(from), static_cast<uint32_t>(word.size())});
  text_.resize(from + word.size());
  for (size_t k = 0; k < word.size(); ++k) text_[from + k] = static_cast<char>(kLowerCase ? word[k] | 0x20 : word[k]);
  index_[slot] = at + 1;
  uint32_t& newest = hashtab_[hash(wordAt(at))];  // pushed at the head of its chain
  next_.push_back(newest);
  newest = at;
}

void WordSet::inhash(std::string_view word) { add<false>(word); }

void WordSet::inhashLowerCased(std::string_view letters) { add<true>(letters); }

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
