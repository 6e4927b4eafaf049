/*
 * Finds the page size of a tree file from its bytes alone, trying the divisors of the file size
 * from the smallest up until every page passes the checks.
 */
#include "btree/pagesize.h"

#include <algorithm>
#include <vector>

#include "btree/page.h"

namespace ftindex {

bool pagesFit(std::string_view file, int64_t pageSize) {
  const int64_t size = static_cast<int64_t>(file.size());
  if (pageSize < PAGEHEADERSIZE || size == 0 || size % pageSize != 0 || size / pageSize > INT32_MAX) return false;
  for (int64_t start = 0; start < size; start += pageSize) {
    const std::string_view bytes = file.substr(start, pageSize);
    const PageReader page(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // With 64-byte pages, the page at offset 64 must carry number 2. The entries themselves are
    // not walked, only the header and the fill after NumBytes.
    const bool stored = page.headerOk() && (page.isLeaf() || page.isNonLeaf()) &&
                        page.PgNum() == start / pageSize + 1 && page.NumBytes() >= PAGEHEADERSIZE &&
                        page.NumBytes() <= pageSize;
    if (!stored || bytes.find_first_not_of(static_cast<char>(kPageFill), page.NumBytes()) != bytes.npos) return false;
  }
  return true;
}

std::optional<int64_t> guessPageSize(std::string_view file) {
  // The sizes worth trying divide the file's size; a wrong one mostly fails at its second page.
  const int64_t size = static_cast<int64_t>(file.size());
  std::vector<int64_t> divisors;
  // Divisors come in pairs, so d can stop at the square root: 128 gives 1 and 128, 2 and 64, 4 and
  // 32, 8 and 16.
  for (int64_t d = 1; d * d <= size; ++d) {
    if (size % d != 0) continue;
    divisors.push_back(d);
    divisors.push_back(size / d);
  }
  std::ranges::sort(divisors);
  for (int64_t pageSize : divisors)
    if (pagesFit(file, pageSize)) return pageSize;
  return std::nullopt;
}

}  // namespace ftindex
