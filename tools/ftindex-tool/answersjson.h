// The answers of range, prefix and near, and their counts, as the JSON documents of --json.
#pragma once

#include <cstdio>
#include <string_view>

#include "db/database.h"
#include "json.h"
#include "query/answers.h"
#include "query/query.h"

namespace ftindex::tool {

// {"keys": [{"key": K, "count": N}, ...]}, N the number of entries of K's posting list, written
// as a query hands the keys over. It begins with the first key, or at the end, so that a query
// refused before it looks writes nothing.
class KeysJson {
 public:
  KeysJson(std::FILE* out, Database& db) : json_(out), db_(db) {}

  // The visitor of the query. Raises what reading the count meets, with the document still open.
  void add(std::string_view key, POSTINGSPTR posting);

  // Ends the document, whole also after an answer cut short.
  void end();

 private:
  void begin();

  JsonWriter json_;
  Database& db_;
  bool begun_ = false;
};

// The keys that `query` hands over, written as KeysJson writes them; what the query came to, or
// first what reading a key's count raised, with the document ended all the same.
Status writeKeys(std::FILE* out, Database& db, const KeyQuery& query);

// {"pairs": [{"first": A, "second": B, "distance": D}, ...]}: the pairs of near(eps).
Status writePairs(std::FILE* out, Database& db, double eps);

// {"count": N}, when `count` holds one; what stands in its place otherwise.
Status writeCount(std::FILE* out, const Result<long long>& count);

}  // namespace ftindex::tool
