// Fuzz target: a query of any bytes against a small database whose DOCWORDS is any bytes.
//
// Input: the query up to the first NUL byte, then the bytes put in DOCWORDS. The database (kept
// from one input to the next) holds a few documents whose words share keys. Whatever the query,
// the search ends with an answer or an error, every span lies in its snippet, and the answer is
// the one a search over a DOCWORDS scanned afresh from TEXTFILE gives: the file's bytes may cost
// time, never a different answer.
#include <string>

#include "util/directory.h"
#include "db/commands.h"
#include "fuzzing.h"
#include "search/docwords.h"
#include "search/search.h"

namespace ftindex {
namespace {

Database& database() {
  static Database* db = [] {
    auto* opened = new Database;
    fuzzing::require(fuzzing::openScratchDb(*opened, 256, 1.5, "search").ok(), "the search database opens");
    for (const char* text : {"The interest of an interesting fox.", "Free software, free\nas in freedom; FREE.",
                             "distribution distributions distributed", "a fox and a bear: the fox's bear",
                             "\x01\x7f tab\there \xc3\xa9t\xc3\xa9 fox"})
      fuzzing::require(insertText(*opened, text, "").status.ok(), "a document of the search database goes in");
    return opened;
  }();
  return *db;
}

bool sameAnswers(const SearchOutcome& a, const SearchOutcome& b) {
  return a.count == b.count && a.status == b.status && a.notes == b.notes && a.hits == b.hits;
}

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string query = input.substr(0, nul);
  Database& db = database();
  const std::string dir = fuzzing::scratchPath("search");
  fuzzing::writeScratch(std::string("search/") + DOCWORDSFILE, nul == std::string::npos ? "" : input.substr(nul + 1));
  const SearchOutcome found = search(db, DocWords::load(*io::Directory::open(dir), db.text(), db.wordFormat()), query, SearchParams{});
  for (const SearchHit& hit : found.hits)
    for (const SnippetSpan& span : hit.spans)
      fuzzing::require(span.begin < span.end && span.end <= hit.snippet.size(), "a span lies within its snippet");
  fuzzing::require(found.hits.size() <= found.count, "no more hits than documents that answer");
  fuzzing::writeScratch(std::string("search/") + DOCWORDSFILE, "");
  fuzzing::require(sameAnswers(found, search(db, DocWords::load(*io::Directory::open(dir), db.text(), db.wordFormat()), query, SearchParams{})),
                   "a search without DOCWORDS answers as one with it");
  return 0;
}
