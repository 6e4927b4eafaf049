// Ranked search over a database: the documents that answer a query (search/searchquery.h),
// ordered by BM25, each with a snippet of its text around the best match.
//
// The tree gives candidates, the keys of the query's words; DOCWORDS (search/docwords.h) tells
// which of them hold the very word typed and how often, so that no document's text is read for a
// word or a prefix. A phrase is confirmed in the text of the documents that hold all its words.
// Words are those of the database's word format throughout (search/textwords.h): the query's, the
// keys', DOCWORDS' and the snippet's.
//
// Score: BM25 as SQLite's FTS5 computes it, with k1 = 1.2 and b = 0.75, summed over the query's
// required terms that a document holds:
//   idf(t) * tf * (k1 + 1) / (tf + k1 * (1 - b + b * length / average length)),
//   idf(t) = ln((N - n + 0.5) / (n + 0.5) + 1),
// N the documents not removed, n those that hold t, tf how often the document holds t (a prefix:
// its words that begin with it; a phrase: its occurrences), length its words, common ones
// included. Higher is better; ties go to the earlier document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "search/docwords.h"
#include "search/searchquery.h"
#include "util/status.h"

namespace ftindex {

struct SearchParams {
  enum class Order { Rank, Insertion };
  Order order = Order::Rank;
  size_t limit = 10;          // hits at most; 0 for all of them
  size_t snippetWords = 16;   // the words a snippet shows
};

// A match within a snippet: bytes [begin, end) of its text.
struct SnippetSpan {
  size_t begin = 0;
  size_t end = 0;
  bool operator==(const SnippetSpan&) const = default;
};

struct SearchHit {
  TEXTPTR document = 0;
  double score = 0.0;
  std::string snippet;  // a window of the text, "..." where it is cut, control bytes escaped
  std::vector<SnippetSpan> spans;
  bool operator==(const SearchHit&) const = default;
};

struct SearchOutcome {
  std::vector<SearchHit> hits;     // the first `limit` in the order asked for
  size_t count = 0;                // every document that answers
  std::vector<Status> notes;       // the terms left out (search/searchquery.h)
  Status status;                   // ok; the query's refusal (Code::Invalid); or the fatal error met on a damaged database
};

// The documents of `db` that answer `query`, read by the rules of the database's word format;
// `words` is the database's DOCWORDS, loaded for that format.
SearchOutcome search(Database& db, const DocWords& words, std::string_view query, const SearchParams& options);

// The same for a query parsed already (search/searchquery.h), whose notes and refusal the outcome
// carries. `words` is not looked at when the query is refused: a program can parse a query first
// and read DOCWORDS only when the query can be searched.
SearchOutcome search(Database& db, const DocWords& words, const ParsedQuery& query, const SearchParams& options);

// The words of the documents that begin with `prefix` (as searchablePrefix, text/wordfilter.h,
// leaves a prefix of the database's format: lower-cased letters, or folded) and how many documents
// hold each, in byte order; the tree's keys give the documents to look in.
struct PrefixWord {
  std::string word;
  size_t documents = 0;
};
Result<std::vector<PrefixWord>> wordsWithPrefix(Database& db, const DocWords& words, const std::string& prefix);

}  // namespace ftindex
