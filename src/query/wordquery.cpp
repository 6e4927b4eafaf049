#include <algorithm>
#include <iterator>

#include "btree/treesearch.h"
#include "db/commands.h"
#include "postings/postinglist.h"
#include "query/query.h"

namespace ftindex {
namespace {

using Documents = std::vector<TEXTPTR>;

// The documents of `word`'s posting list, ascending and each once; none when it is not a key.
Documents documentsOf(Database& db, const std::string& word) {
  POSTINGSPTR pptr = treesearch(db, 1, word);
  if (pptr == KEYNOTFOUND) return {};
  Documents docs = readPostings(db, pptr);
  // Lists come ascending from insert; a rebuild appends the collection once more.
  if (!std::is_sorted(docs.begin(), docs.end())) std::sort(docs.begin(), docs.end());
  docs.erase(std::unique(docs.begin(), docs.end()), docs.end());
  return docs;
}

Documents merge(const Documents& a, const Documents& b, bool any) {
  Documents merged;
  if (any)
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
  else
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
  return merged;
}

}  // namespace

std::vector<TEXTPTR> query(Database& db, std::vector<std::string> words, bool any) {
  std::optional<Documents> result;
  for (std::string& word : words) {
    if (!filterSearchWord(db, word)) continue;
    Documents docs = documentsOf(db, word);
    result = result ? merge(*result, docs, any) : std::move(docs);
  }
  return result.value_or(Documents{});
}

}  // namespace ftindex
