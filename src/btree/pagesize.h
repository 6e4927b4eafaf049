// The page size that B-TREE_FILE was written with, read from its bytes: every page starts with its
// type byte and its own number and ends with the fill '0' after its entries, so the right size
// puts a page start with the number k + 1 at every multiple k of it, and only fill before the
// next. A smaller size cuts the first page short of its entries, a larger one reads the next
// page's header as fill. A database whose parms give another page size reads its pages from the
// wrong places, and this tells which size would read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace ftindex {

// True when `file`, the bytes of a tree file, is one or more pages of `pageSize` bytes, each
// stored as a page is written: 'L' or 'N', its own page number, a NumBytes from the size of a page
// header up to `pageSize`, and the fill '0' from there to its end.
bool pagesFit(std::string_view file, int64_t pageSize);

// The smallest page size that `file`'s pages fit (pagesFit), or nullopt when none does.
std::optional<int64_t> guessPageSize(std::string_view file);

}  // namespace ftindex
