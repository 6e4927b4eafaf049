#include "postings/postinglist.h"

#include <cassert>
#include <cstring>

#include "postings/sizeclass.h"
#include "util/le.h"

namespace ftindex {
namespace {

// The slots of the list at `pptr`, whose count `count` was checked: its block lies in the file.
const unsigned char* slotsOf(const BlockStore& store, POSTINGSPTR pptr, NUMPTRS count) {
  return store.file().bytes(pptr + 4, 4 * static_cast<size_t>(count));
}

// The index of the first of the `count` offsets at `slots` that is not below `offset`: a list
// ascends, since documents are appended in the order of their offsets.
size_t firstNotBelow(const unsigned char* slots, NUMPTRS count, TEXTPTR offset) {
  size_t low = 0, high = static_cast<size_t>(count);
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (io::get32(slots + 4 * mid) < offset)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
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
  // A list that does not fill its block grows within its class: the smallest that holds it still.
  assert(isfull(store.LISTSIZE(), NumTextOffsets) ||
         sizeClass(store.LISTSIZE(), int64_t{NumTextOffsets} + 1) == sizeClass(store.LISTSIZE(), NumTextOffsets));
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

Result<NUMPTRS> removeDocumentPostings(BlockStore& store, POSTINGSPTR* pptr, TEXTPTR low, TEXTPTR high) {
  const NUMPTRS count = readPostingCount(store, *pptr);
  const unsigned char* slots = slotsOf(store, *pptr, count);
  // The document's entries are one run of the ascending list: found by halving, then the slots
  // after it move down over it, so that only the part of the list from the run on changes.
  const size_t first = firstNotBelow(slots, count, low);
  size_t end = first;
  while (end < static_cast<size_t>(count) && io::get32(slots + 4 * end) < high) ++end;
  if (end == first) return count;
  const size_t left = static_cast<size_t>(count) - (end - first);
  const CapacityTable& LISTSIZE = store.LISTSIZE();
  const int cls = sizeClass(LISTSIZE, count);
  const POSTINGSPTR old = *pptr;
  if (left == 0) {
    freerec(store, old, LISTSIZE[cls]);
    *pptr = KEYNOTFOUND;
    return 0;
  }
  const size_t after = static_cast<size_t>(count) - end;
  if (sizeClass(LISTSIZE, static_cast<int64_t>(left)) == cls) {
    if (after > 0) store.file().moveDown(old + 4 + 4 * static_cast<int64_t>(first), 4 * (end - first), 4 * after);
    writePostingsWord(store, old, static_cast<NUMPTRS>(left));
    return static_cast<NUMPTRS>(left);
  }
  // The smaller block is taken before anything is written, so that a refusal leaves the list as
  // it was; it can't overlap the list's own block, which is on no free list, but where a damaged
  // free chain leads into the list the copy would read what it writes.
  Result<POSTINGSPTR> moved = getrec(store, static_cast<int64_t>(left));
  if (!moved.ok()) return moved.status();
  if (*moved < old + 4 + 4 * static_cast<int64_t>(count) && old < *moved + 4 + 4 * static_cast<int64_t>(left))
    raise(Status::corrupted(Status::Condition::FreeBlockOverlaps, Status::Facts{.where = *moved, .other = old}));
  unsigned char* copy = store.file().change(*moved + 4, 4 * left);
  slots = slotsOf(store, old, count);  // where they lie, after the file grew for the new block
  std::memcpy(copy, slots, 4 * first);
  std::memcpy(copy + 4 * first, slots + 4 * end, 4 * after);
  writePostingsWord(store, *moved, static_cast<NUMPTRS>(left));
  freerec(store, old, LISTSIZE[cls]);
  *pptr = *moved;
  return static_cast<NUMPTRS>(left);
}

std::vector<TEXTPTR> readPostings(const BlockStore& store, POSTINGSPTR pptr) {
  const NUMPTRS count = readPostingCount(store, pptr);
  const unsigned char* slots = slotsOf(store, pptr, count);
  std::vector<TEXTPTR> offsets(count);
  for (NUMPTRS k = 0; k < count; ++k) offsets[k] = io::get32(slots + 4 * static_cast<size_t>(k));
  return offsets;
}

}  // namespace ftindex
