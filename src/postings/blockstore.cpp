#include "postings/blockstore.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "postings/sizeclass.h"
#include "util/le.h"

namespace ftindex {
namespace {

// Raises POSTINGSFILE's damage `condition`, met at `offset`, which names `number`.
[[noreturn]] void damaged(Status::Condition condition, int64_t offset, int64_t number = 0) {
  raise(Status::corrupted(condition, Status::Facts{.where = offset, .number = number}));
}

// Corrupted unless a block of class `cls` at `pptr` lies wholly within the file, after the
// header and on a word boundary.
void checkBlock(const BlockStore& store, int64_t pptr, int cls) {
  if (!isBlockOf(store, pptr, cls))
    damaged(Status::Condition::NoBlock, pptr, cls);
}

// `count`, read as the count word of a block in use at `pptr`, checked: not negative, and the
// block of the class that holds it lies within the file.
NUMPTRS checkedCount(const BlockStore& store, POSTINGSPTR pptr, NUMPTRS count) {
  if (count < 0) damaged(Status::Condition::NegativeCount, pptr, count);
  const int cls = sizeClass(store.LISTSIZE(), count);
  if (pptr + blockBytes(store.LISTSIZE(), cls) > store.file().size())
    damaged(Status::Condition::CountPastEnd, pptr, count);
  checkBlock(store, pptr, cls);
  return count;
}

int64_t headerWord(int cls) { return 4 * static_cast<int64_t>(cls); }

// The head of a free list and its link, the head after it.
struct FreeListHead {
  int32_t head;
  int32_t next;  // when head is not EmptyList
};

// The head of class `cls`'s free list, checked before anything relies on it: -1, or a block of
// that class within the file that does not link to itself.
FreeListHead freeListHead(const BlockStore& store, int cls) {
  int32_t head = readPostingsWord(store, headerWord(cls));
  if (head == EmptyList) return {head, EmptyList};
  checkBlock(store, head, cls);
  int32_t next = readPostingsWord(store, head);
  if (next == head) damaged(Status::Condition::FreeChainLoops, head, cls);
  return {head, next};
}

// Ok when a fresh block of class `cls` keeps the file within its limit; otherwise the refusal
// that says the file is full.
Status roomToAppend(const BlockStore& store, int cls) {
  if (store.file().size() + blockBytes(store.LISTSIZE(), cls) <= kMaxFileOffset) return Status();
  return Status::refused(Status::Condition::PostingsFull,
                         Status::Facts{.file = POSTINGSFILE, .number = store.LISTSIZE()[cls], .other = kMaxFileOffset});
}

// Takes a block of class `cls` whose free list starts at `free` (as just read): the head popped,
// or a fresh block of zeros at the end of the file when the list is empty.
POSTINGSPTR takeBlock(BlockStore& store, int cls, FreeListHead free) {
  if (free.head != EmptyList) {
    writePostingsWord(store, headerWord(cls), free.next);
    return free.head;
  }
  const int64_t end = store.file().size();
  store.file().change(end, blockBytes(store.LISTSIZE(), cls));  // bytes past the end come as zeros
  return static_cast<POSTINGSPTR>(end);
}

}  // namespace

int32_t readPostingsWord(const BlockStore& store, int64_t offset) {
  const unsigned char* word = store.file().bytes(offset, 4);
  if (!word) damaged(Status::Condition::NoWord, offset);
  return io::get32(word);
}

void writePostingsWord(BlockStore& store, int64_t offset, int32_t value) {
  io::put32(store.file().change(offset, 4), value);
}

void initializePostingsFile(BlockStore& store) {
  const std::vector<unsigned char> header(kPostingsHeaderSize, 0xff);  // NUMCLASSES words of EmptyList
  store.file().writeAt(0, header.data(), header.size());
}

Result<POSTINGSPTR> getrec(BlockStore& store, int64_t size) {
  int cls = sizeClass(store.LISTSIZE(), size);
  FreeListHead free = freeListHead(store, cls);
  if (free.head == EmptyList)
    if (Status room = roomToAppend(store, cls); !room.ok()) return room;
  return takeBlock(store, cls, free);
}

void freerec(BlockStore& store, POSTINGSPTR pptr, int64_t size) {
  int cls = sizeClass(store.LISTSIZE(), size);
  // A block goes on the chain of its own class: the one its list was checked to lie in.
  assert(isBlockOf(store, pptr, cls));
  int32_t head = readPostingsWord(store, headerWord(cls));
  writePostingsWord(store, headerWord(cls), pptr);
  writePostingsWord(store, pptr, head);
}

Result<POSTINGSPTR> moveBlock(BlockStore& store, POSTINGSPTR old, int64_t oldSize) {
  const int to = sizeClass(store.LISTSIZE(), oldSize + 1);
  FreeListHead target = freeListHead(store, to);
  if (target.head == EmptyList)
    if (Status room = roomToAppend(store, to); !room.ok()) return room;
  freerec(store, old, oldSize);
  // Only on a damaged file can the block just freed be the next class's head too; freerec has
  // then rewritten its link.
  if (target.head == old) target = freeListHead(store, to);
  return takeBlock(store, to, target);
}

int64_t growthBound(const BlockStore& store, int64_t entries) {
  const CapacityTable& LISTSIZE = store.LISTSIZE();
  // A list of m offsets has passed through classes 0 to sizeClass(m); past class 0, m is more than
  // the capacity of the class before, so those blocks take at most perOffset bytes for each of
  // its offsets. The counts of the lists, with the entries, come to at most `counts`.
  const int64_t counts = (store.file().size() - kPostingsHeaderSize) / 4 + entries;
  int64_t through = blockBytes(LISTSIZE, 0), perOffset = 0;
  for (int cls = 1; cls < NUMCLASSES && LISTSIZE[cls - 1] < counts; ++cls) {
    through += blockBytes(LISTSIZE, cls);
    const int64_t before = static_cast<int64_t>(LISTSIZE[cls - 1]) + 1;
    perOffset = std::max(perOffset, (through + before - 1) / before);
  }
  return blockBytes(LISTSIZE, 0) * entries + perOffset * counts;
}

GrowthPlan::GrowthPlan(const BlockStore& store) : store_(store) {
  for (int cls = 0; cls < NUMCLASSES; ++cls) nextFree_[cls] = readPostingsWord(store, headerWord(cls));
}

void GrowthPlan::append(NUMPTRS count) {
  const CapacityTable& LISTSIZE = store_.LISTSIZE();
  if (count == 0) {
    take(0);
  } else if (isfull(LISTSIZE, count)) {  // the list moves; otherwise it grows in place
    ++freed_[sizeClass(LISTSIZE, count)];
    take(sizeClass(LISTSIZE, count + 1));
  }
}

void GrowthPlan::take(int cls) {
  if (freed_[cls] > 0) {
    --freed_[cls];
  } else if (nextFree_[cls] != EmptyList) {
    checkBlock(store_, nextFree_[cls], cls);
    nextFree_[cls] = readPostingsWord(store_, nextFree_[cls]);
  } else {
    grownBy_ += blockBytes(store_.LISTSIZE(), cls);
  }
}

int getcount(const BlockStore& store, int i) {
  // A chain can hold no more blocks than fit in the file; one longer than that loops.
  const int64_t maxBlocks = (store.file().size() - kPostingsHeaderSize) / blockBytes(store.LISTSIZE(), i) + 1;
  int count = 0;
  const FreeChainEnd end = walkFreeChain(store, i, [&](POSTINGSPTR) { return ++count <= maxBlocks; });
  if (end.kind == FreeChainEnd::Kind::NotABlock)
    damaged(Status::Condition::NoBlock, end.link, i);
  if (end.kind == FreeChainEnd::Kind::Refused) damaged(Status::Condition::FreeChainLoops, end.link, i);
  return count;
}

bool isBlockOf(const BlockStore& store, int64_t offset, int cls) {
  return offset >= kPostingsHeaderSize && (offset - kPostingsHeaderSize) % 4 == 0 &&
         offset + blockBytes(store.LISTSIZE(), cls) <= store.file().size();
}

void prefetchBlock(const BlockStore& store, POSTINGSPTR pptr) {
  if (const unsigned char* count = store.file().bytes(pptr, 4)) __builtin_prefetch(count, 1);
}

void prefetchNextSlot(const BlockStore& store, POSTINGSPTR pptr) {
  const unsigned char* count = store.file().bytes(pptr, 4);
  if (!count) return;
  const int64_t slot = pptr + 4 + 4 * static_cast<int64_t>(io::get32(count));
  if (const unsigned char* next = store.file().bytes(slot, 4)) __builtin_prefetch(next, 1);
}

NUMPTRS readPostingCount(const BlockStore& store, POSTINGSPTR pptr) {
  return checkedCount(store, pptr, readPostingsWord(store, pptr));
}

}  // namespace ftindex
