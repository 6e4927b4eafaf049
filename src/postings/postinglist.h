// Posting lists: for each key, the documents (TEXTPTR offsets) it occurs in, in the order they
// were added, kept in one block of the smallest size class that holds them.
#pragma once

#include <optional>
#include <vector>

#include "util/def.h"

namespace ftindex {

// A new list holding only `TextOffset`; its block offset, or nullopt when POSTINGSFILE is full
// (nothing is written then).
std::optional<POSTINGSPTR> CreatePosting(Database& db, TEXTPTR TextOffset);

// Appends `NewTextOffset` to the list at *pPostOffset. A list that fills its block exactly moves
// to a block of the next class (the old block is freed first) and *pPostOffset changes; the
// caller compares to learn whether its leaf must be rewritten. False when the move would take
// POSTINGSFILE past its limit; nothing is written then.
bool UpdatePostingsFile(Database& db, POSTINGSPTR* pPostOffset, TEXTPTR NewTextOffset);

// Prints every document of the list at `pptr`, each under its "-------document #N-----" header.
void getpostings(Database& db, POSTINGSPTR pptr);

// The document offsets of the list at `pptr`, in list order. The list's block is checked to lie
// within the file first, so a damaged count can't ask for more than the file holds.
std::vector<TEXTPTR> readPostings(Database& db, POSTINGSPTR pptr);

}  // namespace ftindex
