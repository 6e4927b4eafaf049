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
// negative count, or a free chain that loops ends the run with status -1 before anything more is
// written. Every write goes to the file at once; within a command (CommandScope) the free-list
// heads it has read or written are kept, and writes that land side by side may go out as one
// (Tuning), which leaves the file as it would be byte for byte.
#pragma once

#include <optional>
#include <span>

#include "common/def.h"

namespace ftindex {

inline constexpr int64_t POSTINGSHEADERSIZE = 4 * NUMCLASSES;

// Says "Initializing Postings File..." and writes the empty header of a new postings file.
void initializePostingsFile(Database& db);

// Writes the empty header alone: every free list empty.
void writePostingsHeader(Database& db);

// True when getrec(size) can hand out a block without taking the file past its limit; otherwise
// it says that POSTINGSFILE is full and is false.
bool roomForBlock(Database& db, int64_t size);

// A block of the smallest class that holds `size` offsets: the last one freed into that class,
// or a fresh zero-filled block at the end of the file. nullopt (with a message) when the file
// would grow past its limit; nothing is written then.
std::optional<POSTINGSPTR> getrec(Database& db, int64_t size);

// getrec(size), then `content` (a count word and offsets, no more than the block holds) written
// at the block's start. A fresh block that is small goes out in one write with its zero fill.
std::optional<POSTINGSPTR> getrecHolding(Database& db, int64_t size, std::span<const unsigned char> content);

// Pushes block `pptr`, filled by a list of `size` offsets, onto its class's free list.
void freerec(Database& db, POSTINGSPTR pptr, int64_t size);

// The move of a list that fills its block `old` exactly (`oldSize` offsets): freerec(old,
// oldSize), then getrecHolding(oldSize + 1, content). Like roomForBlock it first makes sure that
// a block can be had: nullopt, with nothing written, when none can.
std::optional<POSTINGSPTR> moveBlock(Database& db, POSTINGSPTR old, int64_t oldSize,
                                     std::span<const unsigned char> content);

// The number of free blocks on the chain of class `i`.
int getcount(Database& db, int i);

// Prints the free-block statistics of the first twenty classes.
void postStats(Database& db);

// The count word of the block in use at `pptr`, checked: not negative, and the block of the class
// that holds it lies within the file.
NUMPTRS readPostingCount(Database& db, POSTINGSPTR pptr);

// readPostingCount, reading as much of `bytes` as the file holds from `pptr` on in the same read,
// so that a short list comes whole with its count word; *got is the number of bytes read.
NUMPTRS readPostingBlock(Database& db, POSTINGSPTR pptr, std::span<unsigned char> bytes, size_t* got);

}  // namespace ftindex
