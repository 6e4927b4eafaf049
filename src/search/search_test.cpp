// Searches against a brute force over the same documents: the set of documents that answer, and
// their scores, for random queries of every kind, on a collection whose words often share keys.
#include "util/directory.h"
#include "search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "db/commands.h"
#include "db/remove.h"
#include "search/docwords.h"
#include "search/searchquery.h"
#include "support/testdb.h"
#include "text/comwords.h"
#include "text/scanner.h"
#include "util/bytestream.h"

namespace ftindex {
namespace {

// Words that share their first eight letters (so keys), differ by case, or are common words.
const std::vector<std::string> kVocabulary = {
    "interest", "interesting", "Interests", "distribution", "distributions", "distributed", "computer",
    "computers", "computing", "comp", "fox", "Fox", "foxes", "forest", "for", "the", "The", "of", "and",
    "software", "free", "Free", "freedom", "license", "licensed", "licenses", "a", "in", "zebra", "zebras",
    "quick", "quickly", "brown", "bear", "bears", "beard"};
const std::vector<std::string> kSeparators = {" ", " ", " ", "\n", ", ", "-", ". ", "\xc3\xa9", "42", "\t"};

// A document as the brute force sees it: its words, lower-cased, in text order, as the scanner
// delivers them.
using Words = std::vector<std::string>;

Words scannedWords(const std::string& text) {
  Words words;
  io::ByteStream in(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::string word;
  while (getword(in, word) != kEndOfText) {
    strtolow(word);
    words.push_back(word);
  }
  return words;
}

size_t occurrences(const Words& doc, const SearchTerm& term) {
  size_t n = 0;
  for (size_t i = 0; i < doc.size(); ++i) {
    if (term.kind == TermKind::Word) n += doc[i] == term.words[0];
    if (term.kind == TermKind::Prefix) n += doc[i].starts_with(term.words[0]);
    if (term.kind == TermKind::Phrase && i + term.words.size() <= doc.size())
      n += std::equal(term.words.begin(), term.words.end(), doc.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return n;
}

class SearchAgainstBruteForce : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(7);
    for (int d = 0; d < 80; ++d) {
      std::string text;
      const int n = 1 + static_cast<int>(rng() % 60);
      for (int w = 0; w < n; ++w)
        text += kVocabulary[rng() % kVocabulary.size()] + kSeparators[rng() % kSeparators.size()];
      const InsertOutcome inserted = insertText(db_.db(), text, "");
      ASSERT_TRUE(inserted.status.ok()) << inserted.status.toString();
      docs_[*inserted.document] = scannedWords(text);
    }
  }

  // The documents that answer `query` by brute force, with their BM25 scores.
  std::map<TEXTPTR, double> bruteForce(const std::string& query) {
    const ParsedQuery parsed = parseQuery(query);
    double total = 0;
    for (const auto& [doc, words] : docs_) total += static_cast<double>(words.size());
    const double average = total / static_cast<double>(docs_.size());
    std::map<TEXTPTR, double> answer;
    for (const auto& [doc, docWords] : docs_) {
      const Words& words = docWords;  // a lambda can't capture a structured binding in C++20
      const bool answers = std::any_of(parsed.groups.begin(), parsed.groups.end(), [&](const TermGroup& g) {
        return std::all_of(g.required.begin(), g.required.end(), [&](auto& t) { return occurrences(words, t) > 0; }) &&
               std::none_of(g.excluded.begin(), g.excluded.end(), [&](auto& t) { return occurrences(words, t) > 0; });
      });
      if (!answers) continue;
      double score = 0;
      for (const SearchTerm& term : scoredTerms(parsed)) {
        const double tf = static_cast<double>(occurrences(words, term));
        size_t holding = 0;
        for (const auto& [other, otherWords] : docs_) holding += occurrences(otherWords, term) > 0;
        const double n = static_cast<double>(holding), all = static_cast<double>(docs_.size());
        const double idf = std::log((all - n + 0.5) / (n + 0.5) + 1);
        score += idf * tf * 2.2 / (tf + 1.2 * (0.25 + 0.75 * static_cast<double>(words.size()) / average));
      }
      answer[doc] = score;
    }
    return answer;
  }

  void expectSameAnswer(const std::string& query) {
    SCOPED_TRACE(query);
    SearchParams params;
    params.limit = 0;
    const DocWords words = DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text());
    const SearchOutcome found = search(db_.db(), words, query, params);
    ASSERT_TRUE(found.status.ok()) << found.status.toString();
    ASSERT_TRUE(found.status.ok());
    const std::map<TEXTPTR, double> expected = bruteForce(query);
    ASSERT_EQ(found.count, expected.size());
    ASSERT_EQ(found.hits.size(), expected.size());
    for (size_t i = 0; i < found.hits.size(); ++i) {
      const SearchHit& hit = found.hits[i];
      ASSERT_TRUE(expected.contains(hit.document)) << hit.document;
      EXPECT_NEAR(hit.score, expected.at(hit.document), 1e-9);
      if (i > 0) {
        EXPECT_GE(found.hits[i - 1].score, hit.score);
      }
    }
  }

  std::string randomWord(std::mt19937& rng, bool common) {
    for (;;) {
      std::string w = kVocabulary[rng() % kVocabulary.size()];
      strtolow(w);
      if (iscommon(w) == common) return w;
    }
  }

  // Two or three words that follow one another somewhere, at least one of them indexed.
  std::string randomPhrase(std::mt19937& rng) {
    for (;;) {
      auto it = docs_.begin();
      std::advance(it, rng() % docs_.size());
      const Words& words = it->second;
      const size_t length = 2 + rng() % 2;
      if (words.size() < length) continue;
      const size_t at = rng() % (words.size() - length + 1);
      std::string phrase;
      bool indexed = false;
      for (size_t k = 0; k < length; ++k) {
        phrase += (k ? " " : "") + words[at + k];
        indexed |= !iscommon(words[at + k]);
      }
      if (indexed) return "\"" + phrase + "\"";
    }
  }

  testing::TestDb db_;
  std::map<TEXTPTR, Words> docs_;
};

TEST_F(SearchAgainstBruteForce, RandomQueriesOfEveryKind) {
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    const std::string w = randomWord(rng, false), v = randomWord(rng, false);
    expectSameAnswer(w);
    expectSameAnswer(w + " " + v);
    expectSameAnswer(randomPhrase(rng));
    expectSameAnswer(w.substr(0, 1 + rng() % w.size()) + "*");
    expectSameAnswer(w + " -" + v);
    expectSameAnswer(w + " OR " + randomPhrase(rng) + " -" + randomWord(rng, false).substr(0, 3) + "*");
  }
}

TEST_F(SearchAgainstBruteForce, RemovedDocumentsAnswerNoMoreAndLeaveTheCollection) {
  size_t k = 0;
  for (auto it = docs_.begin(); it != docs_.end();)
    if (k++ % 3 == 0) {
      ASSERT_TRUE(removeDocument(db_.db(), it->first).ok());
      it = docs_.erase(it);
    } else {
      ++it;
    }
  for (const char* query : {"interest", "distribution -distributed", "\"free software\"", "comp*", "fox OR bear"})
    expectSameAnswer(query);
}

}  // namespace
}  // namespace ftindex
