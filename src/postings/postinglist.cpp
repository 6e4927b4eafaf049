#include "postings/postinglist.h"

#include <cstring>

#include "util/le.h"
#include "postings/blockstore.h"
#include "postings/sizeclass.h"
#include "text/textfile.h"

namespace ftindex {
namespace {

// The slots of the list at `pptr`, whose count `count` was checked: its block lies in the file.
const unsigned char* slotsOf(const Database& db, POSTINGSPTR pptr, NUMPTRS count) {
  return db.fppost.bytes(pptr + 4, 4 * static_cast<size_t>(count));
}

}  // namespace

std::optional<POSTINGSPTR> CreatePosting(Database& db, TEXTPTR TextOffset) {
  std::optional<POSTINGSPTR> pptr = getrec(db, 1);
  if (!pptr) return std::nullopt;
  writePostingsWord(db, *pptr, 1);
  writePostingsWord(db, *pptr + 4, TextOffset);
  return pptr;
}

bool UpdatePostingsFile(Database& db, POSTINGSPTR* pPostOffset, TEXTPTR NewTextOffset) {
  const NUMPTRS NumTextOffsets = readPostingCount(db, *pPostOffset);
  const int64_t newSlot = 4 + 4 * static_cast<int64_t>(NumTextOffsets);
  if (isfull(db.LISTSIZE, NumTextOffsets)) {
    // The old block is freed first, which changes only its count word: its slots are still the
    // list's when they are copied into the block of the next class.
    const POSTINGSPTR old = *pPostOffset;
    std::optional<POSTINGSPTR> moved = moveBlock(db, old, NumTextOffsets);
    if (!moved) return false;
    *pPostOffset = *moved;
    const size_t listBytes = 4 * static_cast<size_t>(NumTextOffsets);
    if (listBytes > 0) std::memmove(db.fppost.change(*moved + 4, listBytes), slotsOf(db, old, NumTextOffsets), listBytes);
  }
  // The new slot is written before the count that takes it into the list.
  writePostingsWord(db, *pPostOffset + newSlot, NewTextOffset);
  writePostingsWord(db, *pPostOffset, NumTextOffsets + 1);
  return true;
}

void getpostings(Database& db, POSTINGSPTR pptr) {
  const NUMPTRS count = readPostingCount(db, pptr);
  const unsigned char* slots = slotsOf(db, pptr, count);
  for (NUMPTRS k = 0; k < count; ++k) {
    std::fprintf(db.out, "-------document #%d-----\n", k + 1);
    pr_msg(db, io::get32(slots + 4 * static_cast<size_t>(k)));
  }
  std::fprintf(db.out, "\n");
}

std::vector<TEXTPTR> readPostings(Database& db, POSTINGSPTR pptr) {
  const NUMPTRS count = readPostingCount(db, pptr);
  const unsigned char* slots = slotsOf(db, pptr, count);
  std::vector<TEXTPTR> offsets(count);
  for (NUMPTRS k = 0; k < count; ++k) offsets[k] = io::get32(slots + 4 * static_cast<size_t>(k));
  return offsets;
}

}  // namespace ftindex
