#include "btree/routes.h"

#include <algorithm>

#include "btree/keyorder.h"

namespace ftindex {

Routes::Route Routes::pass(PageReader page) {
  const PAGENO Page = page.PgNum();
  if (Page <= 0 || static_cast<size_t>(Page) >= kMostPages) return Route();
  // Forgotten routes are room lost until all are forgotten: no more than those standing, and
  // 64 KiB besides, so that the routes of a small tree are not all forgotten at every split.
  if (pool_.size() - standing_ > standing_ + 64 * 1024) forgetAll();
  if (static_cast<size_t>(Page) >= slotOf_.size()) slotOf_.resize(static_cast<size_t>(Page) + 1, kUnseen);
  uint32_t& slot = slotOf_[Page];
  if (slot == kUnseen) {
    slot = kPassedOnce;
    return Route();
  }
  if (slot == kPassedOnce && !keep(page, slot)) return Route();
  return find(Page);
}

bool Routes::keep(PageReader& page, uint32_t& slot) {
  const size_t at = pool_.size();
  const size_t bytes = routeBytes(static_cast<uint32_t>(page.NumKeys()));
  if (at + bytes > kMostBytes) return false;
  pool_.resize(at + bytes);
  if (!decode(page, pool_.data() + at)) {
    pool_.resize(at);
    return false;
  }
  slot = kFirstRoute + static_cast<uint32_t>(at);
  standing_ += bytes;
  return true;
}

bool Routes::decode(PageReader& page, unsigned char* route) const {
  const auto count = static_cast<uint32_t>(page.NumKeys());
  const PAGENO final = page.PtrToFinalRtgPg();
  std::memcpy(route, &count, 4);
  std::memcpy(route + 4, &final, 4);
  unsigned char* values = route + kHeader;
  unsigned char* children = values + count * sizeof(double);
  PageReader::Entry entry;
  double last = 0;
  uint64_t lastPrefix = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (!page.next(entry)) return false;
    if (order_ == KeyOrder::ByBytes) {
      // Sound keys ascend, so their prefixes never fall; keys that share one are left to the page.
      const uint64_t prefix = SearchKey::bytePrefixOf(entry.StoredKey, entry.readable);
      if (k > 0 && prefix < lastPrefix) return false;
      std::memcpy(values + k * sizeof prefix, &prefix, sizeof prefix);
      lastPrefix = prefix;
    } else {
      const double value = str2dbl(entry.StoredKey);
      if (k > 0 && !(last < value)) return false;
      std::memcpy(values + k * sizeof value, &value, sizeof value);
      last = value;
    }
    std::memcpy(children + k * 4, &entry.PgNum, 4);
  }
  return true;
}

bool Routes::prefetch(PAGENO Page) const {
  const uint32_t slot = slotOf(Page);
  if (slot < kFirstRoute) return false;
  // A route's length is in its first bytes, which are still to come: the lines of a route of
  // some twenty entries are prefetched, as far as the routes go.
  const size_t at = slot - kFirstRoute;
  const size_t bytes = std::min<size_t>(routeBytes(20), pool_.size() - at);
  for (size_t line = 0; line < bytes; line += 64) __builtin_prefetch(pool_.data() + at + line);
  return true;
}

void Routes::forget(PAGENO Page) {
  const Route route = find(Page);
  if (!route) return;
  standing_ -= routeBytes(route.word(0));
  slotOf_[Page] = kPassedOnce;  // changed, and passed before: kept again at its next passing
}

void Routes::forgetAll() {
  slotOf_.clear();
  pool_.clear();
  standing_ = 0;
}

}  // namespace ftindex
