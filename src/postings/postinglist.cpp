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

// Stores `list` as the offsets and count of the block at `pptr`: the slots before the count that
// takes them into the list.
void storeList(BlockStore& store, POSTINGSPTR pptr, const std::vector<TEXTPTR>& list) {
  if (!list.empty()) {
    unsigned char* slots = store.file().change(pptr + 4, 4 * list.size());
    for (size_t k = 0; k < list.size(); ++k) io::put32(slots + 4 * k, list[k]);
  }
  writePostingsWord(store, pptr, static_cast<NUMPTRS>(list.size()));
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

Result<NUMPTRS> RemoveDocumentPostings(BlockStore& store, POSTINGSPTR* pptr, TEXTPTR low, TEXTPTR high) {
  std::vector<TEXTPTR> list = readPostings(store, *pptr);
  const size_t before = list.size();
  std::erase_if(list, [&](TEXTPTR e) { return low <= e && e < high; });
  if (list.size() == before) return static_cast<NUMPTRS>(before);
  const CapacityTable& LISTSIZE = store.LISTSIZE();
  const int cls = sizeClass(LISTSIZE, static_cast<int64_t>(before));
  const POSTINGSPTR old = *pptr;
  if (list.empty()) {
    freerec(store, old, LISTSIZE[cls]);
    *pptr = KEYNOTFOUND;
    return 0;
  }
  if (sizeClass(LISTSIZE, static_cast<int64_t>(list.size())) == cls) {
    storeList(store, old, list);
    return static_cast<NUMPTRS>(list.size());
  }
  // The smaller block is taken before anything is written, so that a refusal leaves the list as
  // it was; it can't be the list's own block, which is on no free list.
  Result<POSTINGSPTR> moved = getrec(store, static_cast<int64_t>(list.size()));
  if (!moved.ok()) return moved.status();
  storeList(store, *moved, list);
  freerec(store, old, LISTSIZE[cls]);
  *pptr = *moved;
  return static_cast<NUMPTRS>(list.size());
}

std::vector<TEXTPTR> readPostings(const BlockStore& store, POSTINGSPTR pptr) {
  const NUMPTRS count = readPostingCount(store, pptr);
  const unsigned char* slots = slotsOf(store, pptr, count);
  std::vector<TEXTPTR> offsets(count);
  for (NUMPTRS k = 0; k < count; ++k) offsets[k] = io::get32(slots + 4 * static_cast<size_t>(k));
  return offsets;
}

}  // namespace ftindex
