// The document word set: the distinct words of one document, collected before they reach the
// tree so that each enters it once per document.
//
// A chained hash table of HASHSIZE buckets; a word's bucket is the sum of its bytes (each a signed
// 8-bit value) modulo HASHSIZE. The iterator hands the words out bucket by bucket from 0 up, and
// within a bucket newest first. That order is the order in which words reach the tree, so it
// shapes the tree and must never change.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ftindex {

class WordSet {
 public:
  static constexpr int HASHSIZE = 100;

  // The bucket of `word`.
  static int hash(std::string_view word);

  // Forgets every word (before a document).
  void inithash();

  // Adds `word` unless it is already in the set.
  void inhash(std::string_view word);

  // Copies the next word into `word` and returns 1, or returns -1 when every word has been handed
  // out; the iterator is then back at its start and a new pass can begin.
  int hgetnext(std::string& word);

  // Forgets every word, releasing their memory.
  void hfree();

  // Lists every non-empty bucket, for debugging.
  void hprint(std::FILE* out) const;

 private:
  // Each chain in insertion order; the iterator walks it backwards, newest first.
  std::array<std::vector<std::string>, HASHSIZE> hashtab_;
  int position_ = -1;  // the bucket being read
  size_t next_ = 0;    // how many words of that bucket remain to hand out
};

}  // namespace ftindex
