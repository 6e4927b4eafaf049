// The postings block store: size-classed blocks in POSTINGSFILE with a free list per class.
//
//   offset 0    400 bytes: NUMCLASSES free-list heads; word i is the offset of the first free
//               block of class i, or -1 (EmptyList)
//   offset 400  blocks, in the order in which they were first allocated
//
// A block of class i is 4 * (1 + LISTSIZE[i]) bytes: a count word, then LISTSIZE[i] slots.
// In use, the count word holds the number of document offsets in the first slots; while free it
// links to the next free block of its class (-1 ends the chain). A block's class is not stored:
// in use it is the smallest class that holds its count, free it is the class of its chain.
// Each free list is a stack. Blocks are never merged, split or given back; the file only grows,
// and never past 2147483647 bytes, since block offsets are 32-bit.
//
// Every offset read from the file is checked before it is followed: a block outside the file, a
// negative count, or a free chain that loops is corrupted ("POSTINGSFILE: damaged - ...") before
// anything more is written. Words are read and written where they lie in the file's mapping.
#pragma once

#include <array>

#include "postings/sizeclass.h"
#include "util/mappedfile.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

inline constexpr int64_t kPostingsHeaderSize = 4 * NUMCLASSES;

class BlockStore {
 public:
  BlockStore() = default;
  // The blocks of `file`, in the size classes of `LISTSIZE`.
  BlockStore(io::MappedFile&& file, const CapacityTable& LISTSIZE) : file_(std::move(file)), LISTSIZE_(LISTSIZE) {}

  const CapacityTable& LISTSIZE() const { return LISTSIZE_; }
  io::MappedFile& file() { return file_; }
  const io::MappedFile& file() const { return file_; }

 private:
  io::MappedFile file_;
  CapacityTable LISTSIZE_{};
};

// Writes the empty header of a new postings file: every free list empty.
void initializePostingsFile(BlockStore& store);

// A block of the smallest class that holds `size` offsets: the last one freed into that class,
// or a fresh zero-filled block at the end of the file. Refused ("POSTINGSFILE is full: ...") when
// the file would grow past its limit; nothing is written then.
Result<POSTINGSPTR> getrec(BlockStore& store, int64_t size);

// Pushes block `pptr`, filled by a list of `size` offsets, onto its class's free list.
void freerec(BlockStore& store, POSTINGSPTR pptr, int64_t size);

// The move of a list that fills its block `old` exactly (`oldSize` offsets): freerec(old,
// oldSize), then getrec(oldSize + 1), after making sure that a block can be had: refused, with
// nothing written, when none can. The old block's slots are left as they were, for the caller
// to copy.
Result<POSTINGSPTR> moveBlock(BlockStore& store, POSTINGSPTR old, int64_t oldSize);

// The most that `entries` more document offsets, appended to any lists, could add to a sound
// POSTINGSFILE: a list moves at most through every class up to the one that holds its new count,
// and the counts of all its lists come to less than the file's words. Cheap: it reads no list.
int64_t growthBound(const BlockStore& store, int64_t entries);

// What appending document offsets to posting lists would add to POSTINGSFILE, worked out ahead
// with nothing written: each append takes the blocks that CreatePosting and UpdatePostingsFile
// would take, one freed by an earlier append first, then one of the file's free chain of its
// class, else a new one at the end of the file. A free chain that leads out of the file is
// corrupted, as getrec finds it.
class GrowthPlan {
 public:
  explicit GrowthPlan(const BlockStore& store);

  // One offset appended to a list of `count` offsets; 0 for a list that is created.
  void append(NUMPTRS count);

  // The bytes that the appends planned so far add at the end of the file.
  int64_t grownBy() const { return grownBy_; }

 private:
  void take(int cls);

  const BlockStore& store_;
  std::array<int64_t, NUMCLASSES> freed_{};     // blocks of each class freed by the appends planned
  std::array<int32_t, NUMCLASSES> nextFree_{};  // the first block of each free chain not yet taken
  int64_t grownBy_ = 0;
};

// The number of free blocks on the chain of class `i`.
int getcount(const BlockStore& store, int i);

// The count word of the block in use at `pptr`, checked: not negative, and the block of the class
// that holds it lies within the file.
NUMPTRS readPostingCount(const BlockStore& store, POSTINGSPTR pptr);

// Prefetches the count word of the block at `pptr`, which is soon read. Reads nothing and checks
// nothing; an offset outside the file is passed over.
void prefetchBlock(const BlockStore& store, POSTINGSPTR pptr);

// Prefetches the slot that an offset soon appended to the list in use at `pptr` goes into. Reads
// the count word (which prefetchBlock prefetched) and checks nothing; a slot outside the file is
// passed over.
void prefetchNextSlot(const BlockStore& store, POSTINGSPTR pptr);

// The 32-bit word at `offset` of POSTINGSFILE; one outside the file is corrupted.
int32_t readPostingsWord(const BlockStore& store, int64_t offset);

// Stores `value` as the word at `offset` of POSTINGSFILE, which grows to hold it.
void writePostingsWord(BlockStore& store, int64_t offset, int32_t value);

// True when a block of class `cls` at `offset` lies wholly within the file, after the header and
// on a word boundary.
bool isBlockOf(const BlockStore& store, int64_t offset, int cls);

// Where a walk along a free chain stopped: at the chain's end (link is EmptyList), at a link that
// is no block of the chain's class within the file, or at a block its visitor refused.
struct FreeChainEnd {
  enum class Kind { End, NotABlock, Refused };
  Kind kind;
  int32_t link;
};

// Follows the free chain of class `cls` from its head in the header (which the file must hold),
// calling `visit(block)` for each block of it, in chain order, until the chain ends or `visit`
// returns false. Each link is checked with isBlockOf before it is visited or followed, so the
// walk reads nothing outside the file; a visitor that refuses a block seen before ends a loop.
template <class Visit>
FreeChainEnd walkFreeChain(const BlockStore& store, int cls, Visit visit) {
  for (int32_t link = readPostingsWord(store, 4 * static_cast<int64_t>(cls)); link != EmptyList;
       link = readPostingsWord(store, link)) {
    if (!isBlockOf(store, link, cls)) return {FreeChainEnd::Kind::NotABlock, link};
    if (!visit(link)) return {FreeChainEnd::Kind::Refused, link};
  }
  return {FreeChainEnd::Kind::End, EmptyList};
}

}  // namespace ftindex
