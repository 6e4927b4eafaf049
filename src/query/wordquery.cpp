/*
 * Answers a word query by folding the words' document lists together one at a time, as a union or
 * an intersection. Both need ascending input, which keyDocuments ensures.
 */
#include <algorithm>
#include <iterator>
#include <optional>

#include "btree/treesearch.h"
#include "postings/postinglist.h"
#include "query/query.h"
#include "text/wordfilter.h"

namespace ftindex {
namespace {

using Documents = std::vector<TEXTPTR>;

Documents merge(const Documents& a, const Documents& b, bool any) {
  Documents merged;
  if (any)
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
  else
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
  return merged;
}

}  // namespace

Documents keyDocuments(Database& db, std::string_view word) {
  POSTINGSPTR pptr = treesearch(db.tree(), 1, word);
  if (pptr == KEYNOTFOUND) return {};
  Documents docs = readPostings(db.postings(), pptr);
  // Lists come ascending from insert; a rebuild appends the collection once more.
  if (!std::is_sorted(docs.begin(), docs.end())) std::sort(docs.begin(), docs.end());
  // Erases only adjacent repeats, so it must follow the sort: 3 7 3 7 becomes 3 3 7 7, then 3 7.
  docs.erase(std::unique(docs.begin(), docs.end()), docs.end());
  return docs;
}

DocumentsOutcome query(Database& db, std::vector<std::string> words, bool any) {
  DocumentsOutcome outcome;
  // Unset until a searchable word is looked up; an unknown word sets it to an empty list, which
  // empties an intersection.
  std::optional<Documents> result;
  outcome.status = statusOf([&] {
    for (std::string& typed : words) {
      const FilteredWord word = filterSearchWord(std::move(typed), db.wordFormat());
      outcome.filtered.push_back(word);
      // A refused word is reported but does not narrow the result.
      if (!word.searchable()) continue;
      Documents docs = keyDocuments(db, word.word);
      result = result ? merge(*result, docs, any) : std::move(docs);
    }
  });
  // After a failure the partial result is dropped, while `filtered` keeps the words reached.
  if (outcome.status.ok()) outcome.documents = result.value_or(Documents{});
  return outcome;
}

}  // namespace ftindex
