// Fuzz target: the reads and the append of posting lists (getpostings, getcount, postStats,
// UpdatePostingsFile) on an arbitrary POSTINGSFILE.
//
// Input: byte 0 picks the growth factor (1.5, 2, 2.5 or 3); bytes 1-2 pick a list's offset among
// the words of the file; the rest is POSTINGSFILE. TEXTFILE holds two small documents. A damaged
// file may end an operation with its Fatal, never otherwise; no read may leave the file, and an
// append may grow the file only by one block of the next size class.
#include "console/printers.h"
#include "fuzzing.h"
#include "postings/blockstore.h"
#include "postings/postinglist.h"
#include "postings/sizeclass.h"
#include "db/database.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  if (size < 3) return 0;
  const double gf = 1.5 + 0.5 * (data[0] % 4);
  const std::string_view postings(reinterpret_cast<const char*>(data + 3), size - 3);
  fuzzing::writeScratch(POSTINGSFILE, postings);
  fuzzing::writeScratch(BTREEFILE, "");
  fuzzing::writeScratch(TEXTFILE, "\x16one document\x16two documents");

  Database db;
  if (!fuzzing::openScratchDb(db, 64, gf).ok()) return 0;
  std::FILE* out = fuzzing::discard();
  POSTINGSPTR pptr = 4 * static_cast<POSTINGSPTR>((data[1] | data[2] << 8) % (postings.size() / 4 + 2));

  for (int i = 0; i < NUMCLASSES; ++i) fuzzing::completes([&] { getcount(db.postings, i); });
  fuzzing::completes([&] { postStats(out, db); });
  fuzzing::completes([&] { getpostings(out, db, pptr); });

  const int64_t before = db.postings.file().size();
  fuzzing::completes([&] {
    NUMPTRS count = readPostingCount(db.postings, pptr);
    if (!UpdatePostingsFile(db.postings, &pptr, 1).ok()) return;
    const int64_t grown = db.postings.file().size() - before;
    const int64_t newBlock = blockBytes(db.LISTSIZE, sizeClass(db.LISTSIZE, int64_t{count} + 1));
    fuzzing::require(grown == 0 || grown == newBlock, "an append grows the file by one block at most");
    fuzzing::require(readPostingCount(db.postings, pptr) == count + 1, "an append adds one offset");
    getpostings(out, db, pptr);
  });
  dbclose(db);
  return 0;
}
