#include "postings/postinglist.h"

#include <cstring>

#include "postings/sizeclass.h"
#include "util/le.h"

namespace ftindex {
namespace {

// The slots of the list at `pptr`, whose count `count` was checked: its block lies in the file.
const unsigned char* slotsOf(const BlockStore& store, POSTINGSPTR pptr, NUMPTRS count) {
  return store.file().bytes(pptr + 4, 4 * static_cast<size_t>(count));
}

}  // namespace

Result<POSTINGSPTR> CreatePosting(BlockStore& store, TEXTPTR TextOffset) {
  Result<POSTINGSPTR> pptr = getrec(store, 1);
  if (!pptr.ok()) return pptr;
  writePostingsWord(store, *pptr, 1);
  writePostingsWord(store, *pptr + 4, TextOffset);
  return pptr;
}

Status UpdatePostingsFile(BlockStore& store, POSTINGSPTR* pPostOffset, TEXTPTR NewTextOffset) {
  const NUMPTRS NumTextOffsets = readPostingCount(store, *pPostOffset);
  const int64_t newSlot = 4 + 4 * static_cast<int64_t>(NumTextOffsets);
  if (isfull(store.LISTSIZE(), NumTextOffsets)) {
    // The old block is freed first, which changes only its count word: its slots are still the
    // list's when they are copied into the block of the next class.
    const POSTINGSPTR old = *pPostOffset;
    Result<POSTINGSPTR> moved = moveBlock(store, old, NumTextOffsets);
    if (!moved.ok()) return moved.status();
    *pPostOffset = *moved;
    const size_t listBytes = 4 * static_cast<size_t>(NumTextOffsets);
    if (listBytes > 0)
      std::memmove(store.file().change(*moved + 4, listBytes), slotsOf(store, old, NumTextOffsets), listBytes);
  }
  // The new slot is written before the count that takes it into the list.
  writePostingsWord(store, *pPostOffset + newSlot, NewTextOffset);
  writePostingsWord(store, *pPostOffset, NumTextOffsets + 1);
  return Status();
}

std::vector<TEXTPTR> readPostings(const BlockStore& store, POSTINGSPTR pptr) {
  const NUMPTRS count = readPostingCount(store, pptr);
  const unsigned char* slots = slotsOf(store, pptr, count);
  std::vector<TEXTPTR> offsets(count);
  for (NUMPTRS k = 0; k < count; ++k) offsets[k] = io::get32(slots + 4 * static_cast<size_t>(k));
  return offsets;
}

}  // namespace ftindex
