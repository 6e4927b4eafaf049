#include "check/check.h"

#include <optional>

#include "util/status.h"
#include "check/contentcheck.h"
#include "text/textstore.h"
#include "check/postingswalk.h"
#include "check/treewalk.h"

namespace ftindex {
namespace {

// Names the bytes before the first TAG of TEXTFILE, which belong to no document: exactly what
// rebuild skips (db/rebuild.h), and what the deep check leaves out of what indexing gives.
void checkTextStart(const Database& db, const std::vector<int64_t>& documents, Problems& problems) {
  if (db.text.file().size() == 0 || (!documents.empty() && documents.front() == 0)) return;
  problems.report("%s: byte 0 is not a TAG, so the text before offset %lld belongs to no document", TEXTFILE,
                  static_cast<long long>(documents.empty() ? db.text.file().size() : documents.front()));
}

}  // namespace

CheckSummary checkDatabase(Database& db, bool deep, Problems& problems) {
  const std::vector<int64_t> documents = documentStarts(db.text);
  checkTextStart(db, documents, problems);
  const TreeFacts tree = walkTree(db, problems);

  std::optional<ContentCheck> content;
  if (deep) {
    content.emplace(db);
    content->compareKeys(tree.entries, problems);
  }
  ListVisitor compare;
  if (content)
    compare = [&](size_t entry, const std::vector<TEXTPTR>& list) {
      content->compareList(tree.entries[entry], list, problems);
    };
  const PostingsFacts postings = walkPostings(db, tree.entries, documents, problems, compare);
  if (content) content->reportMissing(problems);

  return CheckSummary{problems.count(), tree.pages, static_cast<int64_t>(tree.entries.size()), postings.postings,
                      static_cast<int64_t>(documents.size())};
}

std::string summaryLine(const CheckSummary& s) {
  std::string found = s.problems == 0 ? "no problems" : format("%llu problem%s found",
                                                              static_cast<unsigned long long>(s.problems),
                                                              s.problems == 1 ? "" : "s");
  return format("%s: %lld pages, %lld keys, %lld postings, %lld documents", found.c_str(),
                static_cast<long long>(s.pages), static_cast<long long>(s.keys), static_cast<long long>(s.postings),
                static_cast<long long>(s.documents));
}

}  // namespace ftindex
