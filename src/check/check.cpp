#include "check/check.h"

#include <algorithm>

#include <optional>
#include <set>

#include "btree/pagesize.h"
#include "check/contentcheck.h"
#include "text/textstore.h"
#include "check/postingswalk.h"
#include "check/treewalk.h"
#include "db/namestore.h"
#include "util/status.h"

namespace ftindex {
namespace {

// Names the bytes before the first TAG of TEXTFILE, which belong to no document: exactly what
// rebuild skips (db/rebuild.h), and what the deep check leaves out of what indexing gives.
void checkTextStart(const Database& db, const std::vector<int64_t>& documents, Problems& problems) {
  const int64_t first = firstDocumentStart(db.text(), documents);
  if (first == 0) return;
  problems.report("%s: byte 0 is not a TAG, so the text before offset %lld belongs to no document", TEXTFILE,
                  static_cast<long long>(first));
}

}  // namespace

void checkPageSize(const Database& db, Problems& problems) {
  const io::MappedFile& tree = db.tree().file();
  const size_t size = static_cast<size_t>(tree.size());
  const std::optional<int64_t> seems =
      guessPageSize(std::string_view(reinterpret_cast<const char*>(tree.bytes(0, size)), size));
  if (seems && *seems != db.PAGESIZE())
    problems.report("%s: its pages seem to be of %lld bytes, but parms gives a page size of %d", BTREEFILE,
                    static_cast<long long>(*seems), db.PAGESIZE());
}

void checkNames(const Database& db, const std::vector<int64_t>& documents, Problems& problems) {
  const DocumentNames names(db.names());
  const std::vector<StoredRecord>& records = names.records();
  // A record for an offset before the first document names one that a damaged first TAG took
  // away: the stretch before the first document is a problem of its own (checkTextStart).
  const int64_t firstDocument = firstDocumentStart(db.text(), documents);
  std::set<TEXTPTR> recorded;  // the documents of the Document records so far
  std::optional<TEXTPTR> last;  // the last document recorded for the first time
  for (size_t k = 0; k < records.size(); ++k) {
    const StoredRecord& stored = records[k];
    const TEXTPTR document = stored.record.document;
    if (document < firstDocument && document >= 0) continue;
    const bool removal = stored.type == RecordType::Removed;
    if (stored.type == RecordType::Title) {
      if (!isDocumentStart(documents, document))
        problems.report("%s: record %zu gives a title for offset %d, where no document of %s starts", DOCNAMESFILE,
                        k + 1, document, TEXTFILE);
      continue;
    }
    if (!isDocumentStart(documents, document)) {
      if (removal)
        problems.report("%s: record %zu removes offset %d, where no document of %s starts", DOCNAMESFILE, k + 1,
                        document, TEXTFILE);
      else
        problems.report("%s: record %zu names %s for offset %d, where no document of %s starts", DOCNAMESFILE, k + 1,
                        quoted(stored.record.name).c_str(), document, TEXTFILE);
    } else if (!removal && recorded.insert(document).second) {
      // Documents are recorded first as they are inserted, in order; a record again replaces.
      if (last && document < *last)
        problems.report("%s: record %zu names document %d after document %d: the records must ascend", DOCNAMESFILE,
                        k + 1, document, *last);
      last = document;
    }
  }
  if (const std::optional<RecordDamage>& damage = names.damage())
    problems.report("%s: damaged record at offset %lld: %s; the records after it can't be read", DOCNAMESFILE,
                    static_cast<long long>(damage->offset), damage->why.c_str());
  // No write of this build leaves a torn tail (the journal's undoing cuts one off), so it is a
  // length damaged to run past the end, which hides the records after it, or the leftover of a
  // build without the journal; a file cut inside its magic gets it back whole at the next append.
  const int64_t wholeEnd = db.names().file().size() - names.tornBytes();
  if (names.tornBytes() > 0 && wholeEnd >= static_cast<int64_t>(kDocRecordsMagic.size()))
    problems.report("%s: its last %lld bytes, from offset %lld, are not a whole record: a damaged length, or a "
                    "write that a kill stopped half way in a build without the journal; the records in them "
                    "can't be read, and insertions are refused until rebuild --compact writes the file anew",
                    DOCNAMESFILE, static_cast<long long>(names.tornBytes()), static_cast<long long>(wholeEnd));
}

CheckSummary checkDatabase(Database& db, bool deep, Problems& problems) {
  checkPageSize(db, problems);
  const std::vector<int64_t> documents = documentStarts(db.text());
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
  checkNames(db, documents, problems);

  const int64_t removed = std::ranges::count_if(
      documents, [&](int64_t start) { return db.names().isRemoved(static_cast<TEXTPTR>(start)); });
  return CheckSummary{problems.count(), tree.pages, static_cast<int64_t>(tree.entries.size()), postings.postings,
                      static_cast<int64_t>(documents.size()) - removed, removed};
}

std::string summaryLine(const CheckSummary& s) {
  std::string found = s.problems == 0 ? "no problems" : format("%llu problem%s found",
                                                              static_cast<unsigned long long>(s.problems),
                                                              s.problems == 1 ? "" : "s");
  const std::string removed =
      s.removedDocuments > 0 ? format(" (and %lld removed)", static_cast<long long>(s.removedDocuments)) : "";
  return format("%s: %lld pages, %lld keys, %lld postings, %lld documents%s", found.c_str(),
                static_cast<long long>(s.pages), static_cast<long long>(s.keys), static_cast<long long>(s.postings),
                static_cast<long long>(s.documents), removed.c_str());
}

}  // namespace ftindex
