#include "text/wordset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace ftindex {
namespace {

using Words = std::vector<std::string>;

// One pass of the iterator: every word it hands out before its -1.
Words pass(WordSet& set) {
  Words words;
  std::string_view word;
  while (set.hgetnext(word) == 1) {
    // Copied out, since the view holds only until the set is next changed.
    words.emplace_back(word);
    if (words.size() > 1000) break;  // more than any test adds: the pass would not end
  }
  return words;
}

WordSet setOf(const Words& words) {
  WordSet set;
  for (const std::string& w : words) set.inhash(w);
  return set;
}

TEST(WordSetHash, SumsTheBytesModuloTheBucketCount) {
  // The bytes of "dog" are 100 + 111 + 103 = 314, so bucket 14; "ab" and "ba" both sum to 195 and
  // share bucket 95, whatever the order of their letters.
  const std::pair<std::string, int> cases[] = {
      {"dog", 14}, {"cat", 12}, {"ab", 95}, {"ba", 95}, {"", 0}, {"d", 0}, {std::string(100, 'z'), 0}};
  for (const auto& [word, bucket] : cases) EXPECT_EQ(WordSet::hash(word), bucket) << word;
}

TEST(WordSet, HandsOutBucketByBucketNewestFirstEachWordOnce) {
  struct Case {
    Words added;
    Words handedOut;
  };
  // In the fourth case the second "ab" is dropped and does not move the first one forward, so
  // bucket 95 still gives "ba" before "ab"; the empty word sums to 0 and comes first.
  const Case cases[] = {
      {{"dog", "cat"}, {"cat", "dog"}},
      {{"ab", "ba"}, {"ba", "ab"}},
      {{"dog", "dog"}, {"dog"}},
      {{"ab", "dog", "ba", "ab", "cat", ""}, {"", "cat", "dog", "ba", "ab"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    WordSet set = setOf(c.added);
    EXPECT_EQ(pass(set), c.handedOut);
    EXPECT_EQ(pass(set), c.handedOut) << "a new pass after -1";
  }
}

TEST(WordSet, EmptySetEndsAtOnceThenStartsANewPass) {
  WordSet set;
  std::string_view word = "untouched";
  EXPECT_EQ(set.hgetnext(word), -1);
  EXPECT_EQ(word, "untouched");
  EXPECT_EQ(set.hgetnext(word), -1);
  set.inhash("cat");
  EXPECT_EQ(set.hgetnext(word), 1);
  EXPECT_EQ(word, "cat");
  EXPECT_EQ(set.hgetnext(word), -1);
}

TEST(WordSet, InithashAndHfreeForgetEveryWordAndRestartThePass) {
  for (void (WordSet::*forget)() : {&WordSet::inithash, &WordSet::hfree}) {
    WordSet set = setOf({"dog", "cat", "ab"});
    std::string_view word;
    set.hgetnext(word);  // halfway through a pass
    (set.*forget)();
    EXPECT_EQ(pass(set), Words{});
    set.inhash("dog");
    EXPECT_EQ(pass(set), Words{"dog"});
  }
}

// What the console's hprint lists: each bucket's chain, the buckets in turn giving the words in
// the order a pass hands them out.
TEST(WordSet, BucketsHoldTheirChainsInHandOutOrder) {
  WordSet set = setOf({"ab", "dog", "ba", "cat"});
  const std::map<int, Words> chains = {{12, {"cat"}}, {14, {"dog"}}, {95, {"ba", "ab"}}};
  Words listed;
  for (int b = 0; b < WordSet::HASHSIZE; ++b) {
    const std::vector<std::string_view> held = set.bucket(b);
    const Words chain(held.begin(), held.end());
    EXPECT_EQ(chain, chains.contains(b) ? chains.at(b) : Words{}) << "bucket " << b;
    listed.insert(listed.end(), chain.begin(), chain.end());
  }
  EXPECT_EQ(listed, pass(set));
  for (int b = 0; b < WordSet::HASHSIZE; ++b) EXPECT_TRUE(WordSet().bucket(b).empty()) << "bucket " << b;
}

// The set as a table of chains, each word pushed at the head of its bucket's chain unless the
// chain holds it: what the word set must hand out, however many words it holds.
Words chainedTable(const Words& added) {
  std::vector<Words> buckets(WordSet::HASHSIZE);
  for (const std::string& w : added) {
    Words& chain = buckets[WordSet::hash(w)];
    if (std::find(chain.begin(), chain.end(), w) == chain.end()) chain.insert(chain.begin(), w);
  }
  Words all;
  for (const Words& chain : buckets) all.insert(all.end(), chain.begin(), chain.end());
  return all;
}

// Words of 0 to 24 letters, so that they end in every byte of a first, second and third chunk of
// eight; half of them are given as typed, capitals and all, to inhashLowerCased. The third
// document holds more words than a set keeps its memory for, and the ones after it start afresh.
TEST(WordSet, HandsOutWhatAChainedTableWouldForManyWordsAndDocuments) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> length(0, 24), letter('a', 'z');
  WordSet set;
  for (int document = 0; document < 5; ++document) {
    Words added;
    const size_t words = document == 2 ? 3 * WordSet::kKeptWords : 3000;
    for (size_t n = 0; n < words; ++n) {
      if (n % 3 == 0 && !added.empty()) {
        added.push_back(added[rng() % added.size()]);  // again
        continue;
      }
      std::string w(length(rng), 'a');
      for (char& c : w) c = static_cast<char>(letter(rng));
      added.push_back(w);
    }
    set.inithash();
    for (const std::string& w : added) {
      if (rng() % 2 == 0) {
        set.inhash(w);
        continue;
      }
      std::string typed = w;
      for (char& c : typed)
        if (rng() % 3 == 0) c = static_cast<char>(c - 'a' + 'A');
      set.inhashLowerCased(typed);
    }
    Words handedOut;
    std::string_view word;
    while (set.hgetnext(word) == 1 && handedOut.size() <= added.size()) handedOut.emplace_back(word);
    EXPECT_EQ(handedOut, chainedTable(added)) << "document " << document;
  }
  set.hfree();
  EXPECT_EQ(pass(set), Words{});
}

}  // namespace
}  // namespace ftindex
