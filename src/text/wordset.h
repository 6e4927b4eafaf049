// The document word set: the distinct words of one document, collected before they reach the
// tree so that each enters it once per document.
//
// A chained hash table of HASHSIZE buckets; a word's bucket is the sum of its bytes (each a signed
// 8-bit value) modulo HASHSIZE. The iterator hands the words out bucket by bucket from 0 up, and
// within a bucket newest first. That order is the order in which words reach the tree, so it
// shapes the tree and must never change. Whether a word is already in the set is answered by a
// second, open-addressed index over all its words, so that a chain is never searched; words are
// compared and hashed eight bytes at a time (text/wordchunks.h). The words lie once, side by side,
// in the set's own memory, where a word the scanner delivered is lower-cased as it is stored, and
// are handed out as views of it: from the scanner to the tree no word is copied again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ftindex {

class WordSet {
 public:
  static constexpr int HASHSIZE = 100;

  // The bucket of `word`.
  static int hash(std::string_view word);

  // Forgets every word (before a document). The memory of a set that held at most kKeptWords
  // words stays for the next document; that of a larger one goes, so that one long document
  // does not leave its room, and the clearing of its index, to every one after it.
  void inithash();
  static constexpr size_t kKeptWords = 8192;

  // Adds `word` unless it is already in the set.
  void inhash(std::string_view word);

  // Adds the lower-case form of `letters` (A-Z and a-z only, as the scanner delivers them) unless
  // it is already in the set: inhash of the word lower-cased, without a copy in between.
  void inhashLowerCased(std::string_view letters);

  // Points `word` at the next word and returns 1, or returns -1 when every word has been handed
  // out; the iterator is then back at its start and a new pass can begin. The view holds until
  // the set is next changed (inhash, inithash, hfree).
  int hgetnext(std::string_view& word);

  // Forgets every word, releasing their memory.
  void hfree();

  // The words of bucket `b`, newest first, as the iterator hands them out.
  std::vector<std::string_view> bucket(int b) const;

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  // Where a word lies in text_, and its first eight bytes (fewer when it is shorter, the rest
  // zeros) as one number, which tells most words apart without reading text_.
  struct Span {
    uint64_t head;
    uint32_t at;
    uint32_t size;
  };

  // Adds `word`, lower-cased first when kLowerCase, unless it is already in the set.
  template <bool kLowerCase>
  void add(std::string_view word);
  // The slot of the word with `head` and bytes `word` (lower-cased first when kLowerCase) in
  // index_: where it is, or the empty slot where it belongs.
  template <bool kLowerCase>
  size_t slotOf(uint64_t head, std::string_view word) const;
  void growIndex();

  std::string_view wordAt(uint32_t k) const { return std::string_view(text_.data() + words_[k].at, words_[k].size); }

  std::vector<char> text_;  // the words side by side, in insertion order
  // The words by position, in insertion order; each chain links positions, newest first.
  std::vector<Span> words_;
  std::vector<uint32_t> next_;                  // the word after each in its chain, or kNone
  std::array<uint32_t, HASHSIZE> hashtab_ = filled(kNone);  // the newest word of each bucket
  std::vector<uint32_t> index_;  // open addressing: 1 + position in words_, 0 when empty
  int position_ = -1;            // the bucket being read
  uint32_t np_ = kNone;          // the next word to hand out

  static std::array<uint32_t, HASHSIZE> filled(uint32_t value) {
    std::array<uint32_t, HASHSIZE> heads;
    heads.fill(value);
    return heads;
  }
};

}  // namespace ftindex
