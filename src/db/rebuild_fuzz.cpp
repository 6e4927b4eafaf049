// Fuzz target: rebuild over damaged text.
//
// The input: byte 0 picks the parameters (a page size from 20 to 256 and a growth factor of 1.5,
// 2 or 3), the rest is TEXTFILE, any bytes. The target holds the scratch database's lock
// throughout, as ftindex-tool does, and each input's rebuild replaces the index of the one before.
// Properties:
// - rebuild ends with its result: it skips exactly the bytes before the first TAG and indexes
//   every document after them;
// - after a rebuild no POSTINGSFILE.rebuild or B-TREE_FILE.rebuild is left, the check finds no
//   problem but the skipped bytes, which belong to no document (the deep check too, unless a key
//   was refused for want of a page to hold it, which the deep check does not model), and a lookup
//   of every word of every document finds the document in the word's list, unless indexing
//   refused that word there.
#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "btree/treeinsert.h"
#include "btree/treesearch.h"
#include "check/check.h"
#include "db/rebuild.h"
#include "fuzzing.h"
#include "postings/postinglist.h"
#include "text/documentwords.h"

namespace ftindex {
namespace {

struct Settings {
  int pageSize;
  double gf;
  WordFormat words;
};

// Pages too small for most keys, pages that hold a few, and the usual size.
constexpr int kPageSizes[] = {20, 32, 40, 64, 100, 256};
constexpr double kGrowthFactors[] = {1.5, 2, 3};

Settings settingsOf(uint8_t byte) {
  constexpr int sizes = sizeof kPageSizes / sizeof kPageSizes[0];
  return Settings{kPageSizes[byte % sizes], kGrowthFactors[byte / sizes % 3],
                  byte / sizes / 3 % 2 ? WordFormat::Unicode : WordFormat::Letters};
}

bool exists(const char* name) { return ::access(fuzzing::scratchPath(name).c_str(), F_OK) == 0; }

bool leftNewFiles() {
  return exists((std::string(POSTINGSFILE) + kRebuildSuffix).c_str()) ||
         exists((std::string(BTREEFILE) + kRebuildSuffix).c_str());
}

// The key a refusal of indexing names.
std::string offendingKey(const Status& refused) {
  fuzzing::require(refused.condition() == Status::Condition::KeyTooLong ||
                       refused.condition() == Status::Condition::KeyDoesNotFit,
                   "indexing refuses only keys");
  return refused.facts().key;
}

// What indexing refused, as rebuild reported it.
struct Refusals {
  std::set<std::pair<TEXTPTR, std::string>> words;  // (document, word)
  bool onlyTooLong = true;                          // every one for the key's length alone
};

// Every word of every document, as indexing enters it, is found with the document in its list,
// unless it was refused in that document.
void requireEveryWordFound(Database& db, const Refusals& refusals) {
  forEachDocument(db.text(), db.wordFormat(), [&](TEXTPTR docStart, WordSet& words) {
    std::string_view word;
    while (words.hgetnext(word) == 1) {
      if (refusals.words.count({docStart, std::string(word)})) continue;
      const POSTINGSPTR list = treesearch(db.tree(), 1, word);
      fuzzing::require(list != KEYNOTFOUND, "every word indexed is found");
      const std::vector<TEXTPTR> documents = readPostings(db.postings(), list);
      fuzzing::require(std::find(documents.begin(), documents.end(), docStart) != documents.end(),
                       "a word's list holds each document that has it");
    }
  });
}

uint64_t problemsIn(Database& db, bool deep) {
  Problems problems;
  return checkDatabase(db, deep, problems).problems;
}

// Checks the index just rebuilt from `text`.
void requireSoundIndex(Database& db, const Settings& settings, const Refusals& refusals,
                       const RebuildProgress& rebuilt, std::string_view text) {
  fuzzing::require(!leftNewFiles(), "a rebuild leaves no new file behind");
  fuzzing::require(dbopenReadOnly(db, fuzzing::scratchDir()).ok(), "the rebuilt database opens");
  fuzzing::require(db.PAGESIZE() == settings.pageSize && db.wordFormat() == settings.words,
                   "the rebuilt database has the parameters");
  const size_t firstTag = std::min(text.find(static_cast<char>(TAG)), text.size());
  fuzzing::require(rebuilt.skipped == static_cast<int64_t>(firstTag), "rebuild skips the bytes before the first TAG");
  fuzzing::require(rebuilt.documents == std::count(text.begin(), text.end(), static_cast<char>(TAG)),
                   "every document is rebuilt");
  const uint64_t skippedBytesProblems = firstTag > 0 ? 1 : 0;
  fuzzing::require(fuzzing::completes([&] {
                     fuzzing::require(problemsIn(db, refusals.onlyTooLong) == skippedBytesProblems,
                                      "the check finds no problem but the skipped bytes");
                     requireEveryWordFound(db, refusals);
                   }),
                   "the rebuilt index can be read");
  closeFiles(db);
}

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  if (size == 0) return 0;
  static Database& db = *[] {
    Database* locked = new Database;
    fuzzing::require(lockDatabase(*locked, fuzzing::scratchDir(), io::DirectoryLock::Kind::Exclusive).ok(),
                     "the scratch database can be locked");
    return locked;
  }();
  const Settings settings = settingsOf(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  fuzzing::writeScratchParms(settings.pageSize, settings.gf, "", settings.words);
  fuzzing::writeScratch(TEXTFILE, text);
  fuzzing::require(setparms(db, fuzzing::scratchDir()).ok(), "the parameters load");

  Refusals refusals;
  TEXTPTR document = 0;
  const Result<RebuildProgress> rebuilt = rebuildIndex(
      db,
      [&](const Status& refused) {
        std::string key = offendingKey(refused);
        refusals.onlyTooLong = refusals.onlyTooLong && keyTooLong(settings.pageSize, key);
        refusals.words.emplace(document, std::move(key));
      },
      // Told before each document: it starts where the skipped bytes and the documents before it end.
      [&](const RebuildProgress& progress) { document = static_cast<TEXTPTR>(progress.skipped + progress.bytes); });

  if (!rebuilt.ok()) std::fputs(rebuilt.status().toString().c_str(), stderr);
  fuzzing::require(rebuilt.ok(), "rebuild indexes any TEXTFILE");
  requireSoundIndex(db, settings, refusals, *rebuilt, text);
  return 0;
}
