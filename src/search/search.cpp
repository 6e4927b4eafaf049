/*
 * Turns each query term into a list of documents with counts, ascending by document, and answers a
 * query by set operations on those lists. Searcher builds the lists and leaves removed documents
 * out, so the later stages need no check of their own for them. The search function intersects a
 * group's required terms, subtracts its excluded ones and unites the groups, then scores the
 * answer, cuts it to the limit and makes snippets for what is left. wordsWithPrefix uses the same
 * Searcher to count documents per word. Both run their work inside statusOf, which hands a failure
 * back as a Status.
 */
#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "postings/postinglist.h"
#include "query/query.h"
#include "search/searchquery.h"
#include "search/snippet.h"
#include "search/textwords.h"
#include "text/comwords.h"
#include "text/textstore.h"

namespace ftindex {
namespace {

// kK1 bounds what repetition can add: a term's factor tf * 2.2 / (tf + norm) stays below 2.2. kB
// is the share of the norm that depends on document length.
constexpr double kK1 = 1.2;
constexpr double kB = 0.75;

// A document that holds a term, and how often.
struct Occurrence {
  TEXTPTR document;
  // At least 1, since documents without the term are dropped when the list is built; the size of a
  // list is thus the number of documents that hold the term.
  uint32_t count;
};
using Occurrences = std::vector<Occurrence>;  // ascending by document
using Documents = std::vector<TEXTPTR>;       // ascending

// Keeps references only, so the database and the records must outlive it, and the records must
// describe the text of that same database.
class Searcher {
 public:
  Searcher(Database& db, const DocWords& words) : db_(db), words_(words) {}

  // The documents that hold `term`, each with its count.
  Occurrences occurrences(const SearchTerm& term) {
    switch (term.kind) {
      case TermKind::Word:
        return counted(keyDocuments(db_, term.words[0]),
                       [&](const DocWordsRecord& r) { return r.count(term.words[0]); });
      case TermKind::Prefix:
        return counted(prefixCandidates(term.words[0]),
                       [&](const DocWordsRecord& r) { return r.countWithPrefix(term.words[0]); });
      case TermKind::Phrase:
        return phraseOccurrences(term.words);
    }
    return {};
  }

  // Null both for an offset where no document starts and for a removed document. Documents taken
  // from occurrences() have passed this test, which is why callers dereference the result for them
  // directly.
  const DocWordsRecord* live(TEXTPTR document) const {
    const DocWordsRecord* record = words_.find(document);
    return record && !db_.names().isRemoved(document) ? record : nullptr;
  }

 private:
  // Keeps the order of the candidates, so they must be ascending and free of duplicates. A
  // candidate may hold only another word that shares the key, in which case its count is 0 and it
  // is dropped.
  template <typename Count>
  Occurrences counted(const Documents& candidates, Count count) const {
    Occurrences found;
    for (TEXTPTR doc : candidates)
      if (const DocWordsRecord* record = live(doc))
        if (const uint32_t n = count(*record)) found.push_back({doc, n});
    return found;
  }

  // The documents of every key that begins with `prefix`: the words of those documents that
  // begin with it have such keys. A common word has no key, so a prefix of one may be anywhere.
  Documents prefixCandidates(const std::string& prefix) {
    Documents all;
    // One common word with this prefix is enough to make every document a candidate; the records
    // already lie in ascending order, so this list needs no sorting.
    if (std::any_of(comwords.begin(), comwords.end(), [&](std::string_view w) { return w.starts_with(prefix); })) {
      for (const DocWordsRecord& record : words_.records()) all.push_back(record.document());
      return all;
    }
    raiseUnlessOk(ftindex::prefix(db_, prefix, [&](std::string_view, POSTINGSPTR posting) {
                    const Documents docs = readPostings(db_.postings(), posting);
                    all.insert(all.end(), docs.begin(), docs.end());
                  }).status);
    // Each key's documents are appended in turn, so the whole is unordered, and a document holding
    // words under two matching keys appears twice. Left in, it would be counted twice and break
    // the set operations.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
  }

  // The phrase's occurrences, confirmed in the text of the documents that hold all its words
  // that the index holds.
  Occurrences phraseOccurrences(const std::vector<std::string>& phrase) {
    // Empty until the first word that is not common, which tells "nothing to intersect yet" from
    // an intersection that came out empty.
    std::optional<Documents> candidates;
    for (const std::string& word : phrase) {
      if (iscommon(word)) continue;
      Documents docs;
      for (const Occurrence& o : occurrences(SearchTerm{TermKind::Word, {word}})) docs.push_back(o.document);
      if (candidates) {
        Documents both;
        std::set_intersection(candidates->begin(), candidates->end(), docs.begin(), docs.end(),
                              std::back_inserter(both));
        docs = std::move(both);
      }
      candidates = std::move(docs);
    }
    Occurrences found;
    if (!candidates) return found;  // a phrase of common words only is refused before this
    for (TEXTPTR doc : *candidates) {
      const std::optional<std::string_view> text = documentText(db_.text(), doc);
      if (!text) continue;
      // The candidates hold the words anywhere and in any order; only this pass over the text
      // shows whether they form the phrase. The false asks for whole words, not prefixes.
      const size_t n = occurrencesIn(*text, phrase, false, db_.wordFormat()).size();
      if (n > 0) found.push_back({doc, static_cast<uint32_t>(n)});
    }
    return found;
  }

  Database& db_;
  const DocWords& words_;
};

Documents documentsOf(const Occurrences& occurrences) {
  Documents docs;
  docs.reserve(occurrences.size());
  for (const Occurrence& o : occurrences) docs.push_back(o.document);
  return docs;
}

// Both inputs must be ascending, as the standard set algorithms require; the result is ascending
// too and can be fed back in.
template <typename Op>
Documents combine(const Documents& a, const Documents& b, Op op) {
  Documents out;
  op(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// Binary search, so the list must be ascending by document; 0 means the document doesn't hold the
// term.
uint32_t countIn(const Occurrences& occurrences, TEXTPTR document) {
  auto it = std::lower_bound(occurrences.begin(), occurrences.end(), document,
                             [](const Occurrence& o, TEXTPTR d) { return o.document < d; });
  return it != occurrences.end() && it->document == document ? it->count : 0;
}

// The documents not removed, and their average length in words.
struct Collection {
  size_t documents = 0;
  double averageLength = 0.0;
};

Collection collectionOf(const Searcher& searcher, const DocWords& words) {
  Collection c;
  double total = 0;
  for (const DocWordsRecord& record : words.records())
    if (searcher.live(record.document())) ++c.documents, total += record.length();
  c.averageLength = c.documents ? total / static_cast<double>(c.documents) : 0.0;
  return c;
}

// The 1 added inside the logarithm keeps the weight positive even for a term that every document
// holds. Of 10 documents, a term in 1 weighs ln(9.5 / 1.5 + 1), about 1.99, and a term in all 10
// weighs ln(0.5 / 10.5 + 1), about 0.05.
double idf(const Collection& c, size_t holding) {
  const double n = static_cast<double>(holding), all = static_cast<double>(c.documents);
  return std::log((all - n + 0.5) / (n + 0.5) + 1.0);
}

// Where the terms occur in a text of `format`, ascending.
std::vector<TermMatch> termMatches(std::string_view text, const std::vector<SearchTerm>& terms, WordFormat format) {
  std::vector<TermMatch> matches;
  for (size_t t = 0; t < terms.size(); ++t)
    for (const TextRange& range : occurrencesIn(text, terms[t].words, terms[t].kind == TermKind::Prefix, format))
      matches.push_back({range, static_cast<int>(t)});
  // Matches were gathered term by term, so those of different terms must be merged into text
  // order.
  std::sort(matches.begin(), matches.end(),
            [](const TermMatch& a, const TermMatch& b) { return a.range.begin < b.range.begin; });
  return matches;
}

}  // namespace

SearchOutcome search(Database& db, const DocWords& words, std::string_view query, const SearchParams& options) {
  return search(db, words, parseQuery(query, db.wordFormat()), options);
}

SearchOutcome search(Database& db, const DocWords& words, const ParsedQuery& parsed, const SearchParams& options) {
  SearchOutcome outcome;
  outcome.notes = parsed.notes;
  outcome.status = parsed.error;
  if (!parsed.error.ok()) return outcome;
  outcome.status = statusOf([&] {
    Searcher searcher(db, words);
    const std::vector<SearchTerm> scored = scoredTerms(parsed);
    std::vector<SearchTerm> known;  // every term met, so that each is looked up once
    std::vector<Occurrences> found;
    // The reference points into found, and a lookup of a new term may move its elements; use or
    // copy the result before the next such lookup.
    auto occurrencesOf = [&](const SearchTerm& term) -> const Occurrences& {
      auto it = std::find(known.begin(), known.end(), term);
      if (it != known.end()) return found[static_cast<size_t>(it - known.begin())];
      known.push_back(term);
      found.push_back(searcher.occurrences(term));
      return found.back();
    };
    Documents answer;
    for (const TermGroup& group : parsed.groups) {
      // A group needs at least one required term: its documents are the start that the others
      // narrow.
      Documents docs = documentsOf(occurrencesOf(group.required[0]));
      for (size_t i = 1; i < group.required.size(); ++i)
        docs = combine(docs, documentsOf(occurrencesOf(group.required[i])),
                       [](auto... a) { return std::set_intersection(a...); });
      for (const SearchTerm& term : group.excluded)
        docs = combine(docs, documentsOf(occurrencesOf(term)), [](auto... a) { return std::set_difference(a...); });
      answer = combine(answer, docs, [](auto... a) { return std::set_union(a...); });
    }
    const Collection collection = collectionOf(searcher, words);
    std::vector<const Occurrences*> scoredFound;
    std::vector<double> weights;
    for (const SearchTerm& term : scored) {
      // These pointers hold only while found doesn't grow; a term already looked up for a group
      // adds nothing to it.
      scoredFound.push_back(&occurrencesOf(term));
      weights.push_back(idf(collection, scoredFound.back()->size()));
    }
    std::vector<SearchHit> hits(answer.size());
    for (size_t h = 0; h < answer.size(); ++h) {
      hits[h].document = answer[h];
      const double length = searcher.live(answer[h])->length();
      // A document of average length gets 1.2, one twice as long 1.2 * (0.25 + 1.5) = 2.1, so two
      // occurrences give a factor of 4.4 / 3.2 = 1.375 in the first and 4.4 / 4.1, about 1.07, in
      // the second. The average isn't 0 here, as a hit holds at least one word.
      const double norm = kK1 * (1 - kB + kB * length / collection.averageLength);
      for (size_t t = 0; t < scored.size(); ++t)
        if (const double tf = countIn(*scoredFound[t], answer[h])) hits[h].score += weights[t] * tf * (kK1 + 1) / (tf + norm);
    }
    outcome.count = hits.size();
    const size_t shown = options.limit == 0 ? hits.size() : std::min(options.limit, hits.size());
    // Only the hits to be shown are put in order. Without ranking, the answer's ascending document
    // order stands.
    if (options.order == SearchParams::Order::Rank)
      std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(shown), hits.end(),
                        [](const SearchHit& a, const SearchHit& b) {
                          return a.score != b.score ? a.score > b.score : a.document < b.document;
                        });
    hits.resize(shown);
    // Runs after the cut, so snippets cost a reading of the text only for the hits returned.
    for (SearchHit& hit : hits) {
      const std::string_view text = documentText(db.text(), hit.document).value_or(std::string_view());
      makeSnippet(TextWords(text, db.wordFormat()), termMatches(text, scored, db.wordFormat()), options.snippetWords,
                  hit);
    }
    outcome.hits = std::move(hits);
  });
  return outcome;
}

Result<std::vector<PrefixWord>> wordsWithPrefix(Database& db, const DocWords& words, const std::string& prefix) {
  std::vector<PrefixWord> counts;
  const Status status = statusOf([&] {
    Searcher searcher(db, words);
    std::map<std::string, size_t, std::less<>> documents;
    for (const Occurrence& o : searcher.occurrences(SearchTerm{TermKind::Prefix, {prefix}}))
      searcher.live(o.document)->forEachWithPrefix(prefix, [&](std::string_view word, uint32_t) {
        auto it = documents.find(word);
        if (it == documents.end()) it = documents.emplace(std::string(word), 0).first;
        // A record lists each distinct word once, so this counts documents, not occurrences: "fox
        // fox foxes" and "fox" give fox 2 and foxes 1.
        ++it->second;
      });
    for (auto& [word, n] : documents) counts.push_back({word, n});
  });
  if (!status.ok()) return status;
  return counts;
}

}  // namespace ftindex
