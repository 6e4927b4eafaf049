/*
 * Picks the split position from running sums of the entry sizes, so that each candidate is tested
 * without adding the sizes up again.
 */
#include "btree/split.h"

#include <algorithm>

#include "btree/page.h"

namespace ftindex {

std::optional<int> chooseSplit(bool leaf, const std::vector<int>& entrySizes, int pageSize) {
  const int n = static_cast<int>(entrySizes.size());
  std::vector<long> prefix(n + 1, 0);  // prefix[k]: bytes of entries [0, k)
  for (int k = 0; k < n; ++k) prefix[k + 1] = prefix[k] + entrySizes[k];

  auto fits = [&](int kept) {
    if (kept < 1 || kept > n || (!leaf && kept == n)) return false;
    long left = PAGEHEADERSIZE + prefix[kept];
    long right = PAGEHEADERSIZE + prefix[n] - prefix[leaf ? kept : kept + 1];
    return left <= pageSize && right <= pageSize;
  };

  const int half = (n + 1) / 2;
  const int usual = leaf ? std::max(2, half) : std::max(1, half - 1);
  if (fits(usual)) return usual;
  // For a leaf with sizes 10, 10, 10, 60 and 80-byte pages, keeping 2 leaves 87 bytes on the right
  // and keeping 1 leaves 97; keeping 3 gives 47 and 77.
  for (int d = 1; d < n; ++d) {
    for (int kept : {usual - d, usual + d})
      if (kept >= 1 && kept <= n - 1 && fits(kept)) return kept;
  }
  return std::nullopt;
}

}  // namespace ftindex
