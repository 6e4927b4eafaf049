// Posting lists: for each key, the documents (TEXTPTR offsets) it occurs in, in the order they
// were added, kept in one block of the smallest size class that holds them.
#pragma once

#include <vector>

#include "postings/blockstore.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

// A new list holding only `TextOffset`: its block offset, or refused when POSTINGSFILE is full
// (nothing is written then).
Result<POSTINGSPTR> CreatePosting(BlockStore& store, TEXTPTR TextOffset);

// Appends `NewTextOffset` to the list at *pPostOffset. A list that fills its block exactly moves
// to a block of the next class (the old block is freed first) and *pPostOffset changes; the
// caller compares to learn whether its leaf must be rewritten. Refused when the move would take
// POSTINGSFILE past its limit; nothing is written then.
Status UpdatePostingsFile(BlockStore& store, POSTINGSPTR* pPostOffset, TEXTPTR NewTextOffset);

// Removes from the list at *pptr (ascending, as appending leaves it) every document offset in
// [low, high), the entries of one document, and returns how many are left, in their order. The
// list stays in the smallest class that holds it, as appending requires: emptied, its block is
// freed and *pptr becomes KEYNOTFOUND; fitting a smaller class, it moves there (copied, then the
// old block freed) and *pptr changes; otherwise it is rewritten in place. Nothing is written when
// nothing is removed, when the list's block is damaged (corrupted, as readPostings finds it) or
// when the smaller block would take POSTINGSFILE past its limit (refused).
Result<NUMPTRS> removeDocumentPostings(BlockStore& store, POSTINGSPTR* pptr, TEXTPTR low, TEXTPTR high);

// The document offsets of the list at `pptr`, in list order. The list's block is checked to lie
// within the file first, so a damaged count can't ask for more than the file holds.
std::vector<TEXTPTR> readPostings(const BlockStore& store, POSTINGSPTR pptr);

}  // namespace ftindex
