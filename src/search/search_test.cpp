// Searches against a brute force over the same documents: the set of documents that answer, and
// their scores, for random queries of every kind, on a collection of each word format whose words
// often share keys (letters) or are written in several ways (unicode); and the words of the unicode
// format found as typed, with their snippets.
#include "util/directory.h"
#include "search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "db/commands.h"
#include "db/create.h"
#include "db/remove.h"
#include "search/docwords.h"
#include "search/searchquery.h"
#include "support/tempdir.h"
#include "text/comwords.h"
#include "text/scanner.h"
#include "text/unicodewords.h"
#include "text/wordfilter.h"
#include "util/bytestream.h"
#include "support/markedspans.h"

namespace ftindex {
namespace {

using testing::marked;

// A collection of one word format: the words its documents are made of, what lies between them,
// and some queries.
struct Collection {
  WordFormat format;
  std::vector<std::string> vocabulary;
  std::vector<std::string> separators;
  std::vector<std::string> queriesAfterRemovals;
};

const Collection kCollections[] = {
    // Words that share their first eight letters (so keys), differ by case, or are common words.
    {WordFormat::Letters,
     {"interest", "interesting", "Interests", "distribution", "distributions", "distributed", "computer",
      "computers", "computing", "comp", "fox", "Fox", "foxes", "forest", "for", "the", "The", "of", "and",
      "software", "free", "Free", "freedom", "license", "licensed", "licenses", "a", "in", "zebra", "zebras",
      "quick", "quickly", "brown", "bear", "bears", "beard"},
     {" ", " ", " ", "\n", ", ", "-", ". ", "\xc3\xa9", "42", "\t"},
     {"interest", "distribution -distributed", "\"free software\"", "comp*", "fox OR bear"}},
    // Words written in several ways (case, accents, ligatures, sharp s), digits, Cyrillic, Han
    // characters that make runs, and common words.
    {WordFormat::Unicode,
     {"Caf\xc3\xa9", "CAF\xc3\x89", "cafe", "caf\xc3\xa9s", "caffeine", "Stra\xc3\x9f" "e", "STRASSE", "strasse",
      "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82",
      "\xd0\xbc\xd0\xb8\xd1\x80", "\xe6\x9d\xb1", "\xe4\xba\xac", "\xe3\x82\xbf", "x86", "64", "2024", "utf8",
      "\xef\xac\x81le", "file", "na\xc3\xafve", "naive", "fox", "Fox", "foxes", "the", "The", "of", "a", "and"},
     {" ", " ", " ", "\n", ", ", "-", ". ", "", "\xe3\x80\x82", "\t", "\xc2\xbb"},
     {"cafe", "strasse -fox", "\"\xe6\x9d\xb1 \xe4\xba\xac\"", "caf*", "fox OR \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"}},
};

// A database of one word format in a directory of its own, open.
class FormatDb {
 public:
  explicit FormatDb(WordFormat format) { EXPECT_TRUE(dbcreate(db_, dir_.path(), Parms{256, 1.5, {}, format}).ok()); }
  ~FormatDb() { dbclose(db_); }

  Database& db() { return db_; }
  const std::string& path() const { return dir_.path(); }
  DocWords words() { return DocWords::load(*io::Directory::open(path()), db_.text(), db_.wordFormat()); }

 private:
  testing::TempDir dir_;
  Database db_;
};

// A document as the brute force sees it: its words, as a search compares them, in text order, as
// the format's scanner delivers them.
using Words = std::vector<std::string>;

Words scannedWords(const std::string& text, WordFormat format) {
  Words words;
  if (format == WordFormat::Unicode) {
    forEachUnicodeWord(text, [&](std::string_view w, size_t, size_t, bool) { words.emplace_back(w); });
    return words;
  }
  io::ByteStream in(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::string word;
  while (getword(in, word) != kEndOfText) {
    strtolow(word);
    words.push_back(word);
  }
  return words;
}

// Adds up comparisons as 0 or 1, so the result is the tf of the score. The term's words must be
// lower-case, as `doc` is. In "fox foxes forest" the word fox counts 1 and the prefix fox counts
// 2.
size_t occurrences(const Words& doc, const SearchTerm& term) {
  size_t n = 0;
  for (size_t i = 0; i < doc.size(); ++i) {
    if (term.kind == TermKind::Word) n += doc[i] == term.words[0];
    if (term.kind == TermKind::Prefix) n += doc[i].starts_with(term.words[0]);
    // The length test comes first because std::equal reads as many words of `doc` as the phrase
    // has, and would run past the end near the last word.
    if (term.kind == TermKind::Phrase && i + term.words.size() <= doc.size())
      n += std::equal(term.words.begin(), term.words.end(), doc.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return n;
}

// The first `n` bytes of `word`, or a few more, so that no character is cut.
std::string beginningOf(const std::string& word, size_t n) {
  while (n < word.size() && (static_cast<unsigned char>(word[n]) & 0xc0) == 0x80) ++n;
  return word.substr(0, n);
}

class SearchAgainstBruteForce : public ::testing::TestWithParam<Collection> {
 protected:
  SearchAgainstBruteForce() : db_(GetParam().format) {}

  void SetUp() override {
    const Collection& c = GetParam();
    std::mt19937 rng(7);
    for (int d = 0; d < 80; ++d) {
      std::string text;
      const int n = 1 + static_cast<int>(rng() % 60);
      for (int w = 0; w < n; ++w)
        text += c.vocabulary[rng() % c.vocabulary.size()] + c.separators[rng() % c.separators.size()];
      const InsertOutcome inserted = insertText(db_.db(), text, "");
      ASSERT_TRUE(inserted.status.ok()) << inserted.status.toString();
      docs_[*inserted.document] = scannedWords(text, c.format);
    }
  }

  // The documents that answer `query` by brute force, with their BM25 scores.
  std::map<TEXTPTR, double> bruteForce(const std::string& query) {
    const ParsedQuery parsed = parseQuery(query, GetParam().format);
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
    const SearchOutcome found = search(db_.db(), db_.words(), query, params);
    ASSERT_TRUE(found.status.ok()) << found.status.toString();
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

  // A word as typed, whose form as a search compares it is a common word or not.
  std::string randomWord(std::mt19937& rng, bool common) {
    for (;;) {
      const std::string& w = GetParam().vocabulary[rng() % GetParam().vocabulary.size()];
      if (iscommon(compared(w)) == common) return w;
    }
  }

  // The word as a search compares it: lower-cased, or folded.
  std::string compared(const std::string& typed) const {
    if (GetParam().format == WordFormat::Unicode) return foldedWord(typed).value();
    return *searchablePrefix(typed, WordFormat::Letters);
  }

  // Two or three words that follow one another somewhere, at least one of them indexed.
  std::string randomPhrase(std::mt19937& rng) {
    for (;;) {
      auto it = docs_.begin();
      std::advance(it, rng() % docs_.size());
      const Words& words = it->second;
      const size_t length = 2 + rng() % 2;
      // Also keeps the unsigned subtraction below from wrapping round.
      if (words.size() < length) continue;
      // The + 1 lets the run end on the last word: 5 words and a length of 3 give starts 0 to 2.
      const size_t at = rng() % (words.size() - length + 1);
      std::string phrase;
      bool indexed = false;
      for (size_t k = 0; k < length; ++k) {
        phrase += (k ? " " : "") + words[at + k];
        indexed |= !iscommon(words[at + k]);
      }
      // A phrase of common words alone would be refused by the parser, so such a draw is thrown
      // away.
      if (indexed) return "\"" + phrase + "\"";
    }
  }

  // The beginning of a word, as typed, ended by '*'.
  std::string randomPrefix(std::mt19937& rng) {
    const std::string w = randomWord(rng, false);
    return beginningOf(w, 1 + rng() % w.size()) + "*";
  }

  FormatDb db_;
  // Mirrors the documents alive in db_, under the pointer that insertText returned. A test that
  // removes one there must erase it here too, or the expected counts and averages go wrong.
  std::map<TEXTPTR, Words> docs_;
};

TEST_P(SearchAgainstBruteForce, RandomQueriesOfEveryKind) {
  std::mt19937 rng(11);
  for (int i = 0; i < 300; ++i) {
    const std::string w = randomWord(rng, false), v = randomWord(rng, false);
    expectSameAnswer(w);
    expectSameAnswer(w + " " + v);
    expectSameAnswer(randomPhrase(rng));
    expectSameAnswer(randomPrefix(rng));
    expectSameAnswer(w + " -" + v);
    expectSameAnswer(w + " OR " + randomPhrase(rng) + " -" + beginningOf(randomWord(rng, false), 3) + "*");
  }
}

TEST_P(SearchAgainstBruteForce, RemovedDocumentsAnswerNoMoreAndLeaveTheCollection) {
  size_t k = 0;
  for (auto it = docs_.begin(); it != docs_.end();)
    if (k++ % 3 == 0) {
      ASSERT_TRUE(removeDocument(db_.db(), it->first).ok());
      it = docs_.erase(it);
    } else {
      ++it;
    }
  for (const std::string& query : GetParam().queriesAfterRemovals) expectSameAnswer(query);
}

INSTANTIATE_TEST_SUITE_P(EachFormat, SearchAgainstBruteForce, ::testing::ValuesIn(kCollections),
                         [](const auto& info) { return std::string(wordFormatName(info.param.format)); });

// In a unicode database each way of typing a word finds it, whatever the script; a run of Han
// characters is the phrase of its characters; the snippet marks the text as it is stored.
TEST(UnicodeSearch, FindsWordsAsTypedAndMarksThemAsStored) {
  FormatDb db(WordFormat::Unicode);
  const char* texts[] = {
      "Le Caf\xc3\xa9 de la gare, 2024.",
      "Die Stra\xc3\x9f" "e in M\xc3\xbcnchen hat x86-64 Rechner; utf8 \xc3\xbc" "berall.",
      "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80!",
      "\xe6\x9d\xb1\xe4\xba\xac\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc\xe3\x81\xaf\xe9\xab\x98\xe3\x81\x84\xe3\x80\x82",
      "\xe4\xba\xac\xe6\x9d\xb1\xe3\x81\xae\xe5\xba\x97\xe3\x80\x82",
      "the cafe of the fox",
  };
  std::vector<TEXTPTR> docs;
  for (const char* text : texts) docs.push_back(*insertText(db.db(), text, "").document);
  struct Case {
    const char* query;
    std::vector<std::string> snippets;  // of the hits in the order of insertion
  };
  const std::string cafe = "Le [Caf\xc3\xa9] de la gare, 2024.";
  const std::string strasse = "Die [Stra\xc3\x9f" "e] in M\xc3\xbcnchen hat x86-64 Rechner; utf8 \xc3\xbc" "berall.";
  const Case cases[] = {
      {"caf\xc3\xa9", {cafe, "the [cafe] of the fox"}},
      {"CAF\xc3\x89", {cafe, "the [cafe] of the fox"}},
      {"cafe -gare", {"the [cafe] of the fox"}},
      {"caf*", {cafe, "the [cafe] of the fox"}},
      {"strasse", {strasse}},
      {"STRA\xc3\x9f" "E", {strasse}},
      {"munchen", {"Die Stra\xc3\x9f" "e in [M\xc3\xbcnchen] hat x86-64 Rechner; utf8 \xc3\xbc" "berall."}},
      {"x86-64", {"...in M\xc3\xbcnchen hat [x86]-[64] Rechner; utf8 \xc3\xbc" "berall."}},
      {"2024", {"...de la gare, [2024]."}},
      {"UTF8", {"...x86-64 Rechner; [utf8] \xc3\xbc" "berall."}},
      {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", {"[\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82], \xd0\xbc\xd0\xb8\xd1\x80!"}},
      {"\xe6\x9d\xb1\xe4\xba\xac",
       {"[\xe6\x9d\xb1][\xe4\xba\xac]\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc\xe3\x81\xaf\xe9\xab\x98\xe3\x81\x84\xe3\x80\x82"}},
      {"\"\xe4\xba\xac \xe6\x9d\xb1\"", {"[\xe4\xba\xac][\xe6\x9d\xb1]\xe3\x81\xae\xe5\xba\x97\xe3\x80\x82"}},
      {"\"cafe of the\"", {"the [cafe] [of] [the] fox"}},
  };
  const DocWords words = db.words();
  SearchParams insertion;
  insertion.order = SearchParams::Order::Insertion;
  for (const Case& c : cases) {
    const SearchOutcome found = search(db.db(), words, c.query, insertion);
    ASSERT_TRUE(found.status.ok()) << c.query << ": " << found.status.toString();
    std::vector<std::string> snippets;
    for (const SearchHit& hit : found.hits) snippets.push_back(marked(hit));
    EXPECT_EQ(snippets, c.snippets) << c.query;
  }
}

}  // namespace
}  // namespace ftindex
