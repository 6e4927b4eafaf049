#include "btree/pagecache.h"

#include "btree/keyorder.h"
#include "btree/pagefile.h"
#include "common/commandscope.h"

namespace ftindex {
namespace {

// About the bytes a kept page holds: its record and the map's node, its entries, their key values
// (once worked out) and the text of keys too long to live inside their string. The same for a
// page whenever it is asked, so that what keep adds, forget takes away.
size_t footprint(const CachedPage& kept) {
  size_t bytes = sizeof(CachedPage) + 4 * sizeof(void*);
  bytes += kept.page.KeyList.capacity() * sizeof(KeyRecord) + kept.page.KeyList.size() * sizeof(double);
  for (const KeyRecord& entry : kept.page.KeyList)
    if (entry.StoredKey.capacity() > std::string().capacity()) bytes += entry.StoredKey.capacity() + 1;
  return bytes;
}

}  // namespace

void PageCacheDeleter::operator()(PageCache* cache) const { delete cache; }

const std::vector<double>& CachedPage::values() const {
  if (!valued_) {
    keyValues_.clear();
    for (const KeyRecord& entry : page.KeyList) keyValues_.push_back(str2dbl(entry.StoredKey));
    valued_ = true;
  }
  return keyValues_;
}

PageHdr asStored(PageHdr&& page) {
  const PageHdr unset;
  if (page.isLeaf())
    page.PtrToFinalRtgPg = unset.PtrToFinalRtgPg;
  else
    page.PgNumOfNxtLfPg = unset.PgNumOfNxtLfPg;
  for (KeyRecord& entry : page.KeyList) {
    if (page.isLeaf())
      entry.PgNum = KeyRecord{}.PgNum;
    else
      entry.Posting = KeyRecord{}.Posting;
  }
  return std::move(page);
}

void PageCache::forget(PAGENO number) {
  if (auto it = pages_.find(number); it != pages_.end()) {
    bytes_ -= footprint(it->second);
    pages_.erase(it);
  }
}

const CachedPage* PageCache::find(PAGENO number) const {
  auto it = pages_.find(number);
  return it == pages_.end() ? nullptr : &it->second;
}

const CachedPage& PageCache::keep(PageHdr&& page) {
  const PAGENO number = page.PgNum;
  CachedPage kept(std::move(page));
  const size_t bytes = footprint(kept);
  forget(number);
  if (bytes_ + bytes > kBudgetBytes) {
    pages_.clear();
    bytes_ = 0;
  }
  bytes_ += bytes;
  return pages_.emplace(number, std::move(kept)).first->second;
}

PageCache* commandPages(Database& db) {
  if (!inCommand(db) || !db.tuning.keepPages) return nullptr;
  if (!db.cache.pages) db.cache.pages.reset(new PageCache);
  return db.cache.pages.get();
}

const CachedPage& readPage(Database& db, PAGENO Page, CachedPage& scratch) {
  PageCache* cache = commandPages(db);
  if (!cache) return scratch = CachedPage(FetchPage(db, Page));
  if (const CachedPage* kept = cache->find(Page)) return *kept;
  return cache->keep(FetchPage(db, Page));
}

}  // namespace ftindex
