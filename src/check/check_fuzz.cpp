// Fuzz target: the check of ftindex-tool on mutated real databases.
//
// The input is a database image: two 16-bit little-endian lengths, then that many bytes of
// B-TREE_FILE, that many of POSTINGSFILE, and the rest TEXTFILE (page size 64, growth factor 1.5).
// The seeds are images of databases the console built; the fuzzer mutates them. Properties:
// - the check, deep included, reports damage and never ends the run, crashes or loops;
// - a database it finds clean is one the console can use: scanning, printing and searching every
//   key, and inserting a document, end normally, and the database is still clean afterwards.
#include <string>

#include "btree/traverse.h"
#include "check/check.h"
#include "console/printers.h"
#include "db/commands.h"
#include "db/database.h"
#include "fuzzing.h"

namespace ftindex {
namespace {

constexpr int kPageSize = 64;

uint64_t problemsIn(Database& db) {
  Problems problems;
  CheckSummary summary{};
  fuzzing::require(fuzzing::completes([&] { summary = checkDatabase(db, true, problems); }),
                   "check reports damage instead of ending the run");
  return summary.problems;
}

void useCleanDatabase(Database& db) {
  std::vector<std::string> keys;
  std::FILE* out = fuzzing::discard();
  raiseUnlessOk(scanTree(db.tree(), [&](std::string_view key, POSTINGSPTR posting) {
    printOcc(out, db, key, posting);
    keys.emplace_back(key);
  }));
  PrintTreeInOrder(out, db.tree(), 1, 0);
  for (const std::string& key : keys) {
    const WordLookup lookup = lookupWord(db, key);
    raiseUnlessOk(lookup.status);
    if (lookup.list != KEYNOTFOUND) getpostings(out, db, lookup.list);
  }
  fuzzing::writeScratch("doc", "Owls and foxes hunt mice in the night.\n");
  raiseUnlessOk(insertDocument(db, fuzzing::scratchPath("doc")).status);
}

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  if (size < 4) return 0;
  // Opened once, as a program opens it (opening reads none of the bytes); each input's image is
  // then put into its files.
  // On the heap: an open database is never moved, since its files and journal refer to each other.
  static Database& db = *[] {
    Database* opened = new Database;
    fuzzing::require(fuzzing::openScratchDb(*opened, kPageSize, 1.5).ok(), "the database opens");
    return opened;
  }();
  const std::string_view image(reinterpret_cast<const char*>(data), size);
  size_t btree = std::min<size_t>(data[0] | data[1] << 8, size - 4);
  size_t postings = std::min<size_t>(data[2] | data[3] << 8, size - 4 - btree);
  fuzzing::restore(db, fuzzing::DatabaseImage{std::string(image.substr(4 + btree, postings)),
                                              std::string(image.substr(4, btree)),
                                              std::string(image.substr(4 + btree + postings)), ""});

  if (problemsIn(db) == 0) {
    fuzzing::require(fuzzing::completes([&] { useCleanDatabase(db); }), "the console can use a clean database");
    fuzzing::require(problemsIn(db) == 0, "a clean database stays clean after an insertion");
  }
  return 0;
}
