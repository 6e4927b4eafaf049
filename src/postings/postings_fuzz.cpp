// Fuzz target: the reads, the append and the removal of posting lists (getpostings, getcount,
// postStats, UpdatePostingsFile, removeDocumentPostings) on an arbitrary POSTINGSFILE.
//
// Input: byte 0 picks the growth factor (1.5, 2, 2.5 or 3); bytes 1-2 pick a list's offset among
// the words of the file; the rest is POSTINGSFILE. TEXTFILE holds two small documents. A damaged
// file may end an operation with its Fatal, never otherwise; no read may leave the file, and an
// append may grow the file only by one block of the next size class.
#include <array>
#include <string>

#include "console/printers.h"
#include "fuzzing.h"
#include "postings/blockstore.h"
#include "postings/postinglist.h"
#include "postings/sizeclass.h"
#include "db/database.h"

namespace {

constexpr int kGrowthFactors = 4;

// One database for each growth factor, in a directory of its own, opened once and kept open.
ftindex::Database& databaseOf(int factor) {
  // On the heap: an open database is never moved, since its files and journal refer to each other.
  static std::array<ftindex::Database, kGrowthFactors>& dbs = *[] {
    auto* opened = new std::array<ftindex::Database, kGrowthFactors>;
    for (int f = 0; f < kGrowthFactors; ++f)
      ftindex::fuzzing::require(
          ftindex::fuzzing::openScratchDb((*opened)[f], 64, 1.5 + 0.5 * f, "gf" + std::to_string(f)).ok(),
          "the database opens");
    return opened;
  }();
  return dbs[factor];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  if (size < 3) return 0;
  Database& db = databaseOf(data[0] % kGrowthFactors);
  const std::string_view postings(reinterpret_cast<const char*>(data + 3), size - 3);
  fuzzing::restore(db, fuzzing::DatabaseImage{std::string(postings), "", "\x16one document\x16two documents", ""});

  std::FILE* out = fuzzing::discard();
  POSTINGSPTR pptr = 4 * static_cast<POSTINGSPTR>((data[1] | data[2] << 8) % (postings.size() / 4 + 2));

  // Up to the first damaged chain: how one class's chain is walked does not depend on the chains
  // before it, so the fuzzer reaches each class's through inputs whose earlier chains are whole,
  // without paying for a raised fatal error per class on every damaged header.
  for (int i = 0; i < NUMCLASSES && fuzzing::completes([&] { getcount(db.postings(), i); }); ++i) {
  }
  fuzzing::completes([&] { postStats(out, db); });
  fuzzing::completes([&] { getpostings(out, db, pptr); });

  const int64_t before = db.postings().file().size();
  fuzzing::completes([&] {
    NUMPTRS count = readPostingCount(db.postings(), pptr);
    if (!UpdatePostingsFile(db.postings(), &pptr, 1).ok()) return;
    const int64_t grown = db.postings().file().size() - before;
    const int64_t newBlock = blockBytes(db.LISTSIZE(), sizeClass(db.LISTSIZE(), int64_t{count} + 1));
    fuzzing::require(grown == 0 || grown == newBlock, "an append grows the file by one block at most");
    fuzzing::require(readPostingCount(db.postings(), pptr) == count + 1, "an append adds one offset");
    getpostings(out, db, pptr);
  });
  // The first document leaves the list: the file grows by one block of the class of what is left
  // at most.
  fuzzing::completes([&] {
    const int64_t sizeBefore = db.postings().file().size();
    const Result<NUMPTRS> left = removeDocumentPostings(db.postings(), &pptr, 0, 1);
    if (!left.ok()) return;
    const int64_t grown = db.postings().file().size() - sizeBefore;
    fuzzing::require(grown == 0 || grown == blockBytes(db.LISTSIZE(), sizeClass(db.LISTSIZE(), *left)),
                     "a removal grows the file by one block at most");
    fuzzing::require((*left == 0) == (pptr == KEYNOTFOUND), "only an emptied list is let go");
  });
  return 0;
}
