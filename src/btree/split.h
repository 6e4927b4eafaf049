// Where an overfull page splits: a pure function of its entries' sizes.
#pragma once

#include <optional>
#include <vector>

namespace ftindex {

// How many of a page's entries the left (old) page keeps when it splits.
//
// Leaf: the left page keeps entries [0, kept), the last of them is copied up as the separator,
// and the right page takes [kept, n). Non-leaf: the left page keeps [0, kept), entry kept goes
// up, and the right page takes (kept, n).
//
// The usual position, max(2, ceil(n/2)) for a leaf and max(1, ceil(n/2) - 1) for a non-leaf, is
// taken whenever both halves fit in `pageSize`. Otherwise the positions kept-1, kept+1, kept-2,
// kept+2, ... within 1..n-1 are tried in turn and the first at which both halves fit is taken,
// so that long and short keys mixed never leave a half larger than a page. nullopt when no
// position fits (possible for a leaf only, with small pages).
std::optional<int> chooseSplit(bool leaf, const std::vector<int>& entrySizes, int pageSize);

}  // namespace ftindex
