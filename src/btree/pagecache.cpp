/*
 * Serves page reads from slots that are found through a hash index and belong to one command at a
 * time. On a miss, readPage has claim hand out a slot, the fetch decodes straight into it, and
 * admit counts its bytes and makes it findable. The slot is invalid from claim to admit, so a
 * fetch that throws leaves nothing to find.
 */
#include "btree/pagecache.h"

#include "btree/keyorder.h"
#include "btree/pagefile.h"
#include "common/commandscope.h"

namespace ftindex {
namespace {

// About the bytes a kept page holds: its slot and index entry, its entries, their key values and
// the text of keys too long to live inside their string.
size_t footprint(const CachedPage& kept) {
  size_t bytes = sizeof(CachedPage) + 4 * sizeof(void*);
  // Key values are counted for all entries although none is worked out yet, so bytes_ need not
  // change when valueNext adds them later.
  bytes += kept.page.KeyList.capacity() * sizeof(KeyRecord) + kept.page.KeyList.size() * sizeof(double);
  for (const KeyRecord& entry : kept.page.KeyList)
    if (entry.StoredKey.capacity() > std::string().capacity()) bytes += entry.StoredKey.capacity() + 1;
  return bytes;
}

// Spreads page numbers, which come in runs, over the index.
size_t hashOf(PAGENO number) {
  return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(number)) * 0x9E3779B97F4A7C15ull) >> 32);
}

}  // namespace

void PageCacheDeleter::operator()(PageCache* cache) const { delete cache; }

void CachedPage::valueNext() const {
  if (keyValues_.empty()) keyValues_.reserve(page.KeyList.size());  // one allocation a page
  // The number of values so far is also the index of the next entry, which keeps the values in
  // entry order without gaps.
  keyValues_.push_back(str2dbl(page.KeyList[keyValues_.size()].StoredKey));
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

size_t PageCache::slotIndexOf(PAGENO number) const {
  if (index_.empty()) return kNoSlot;
  const size_t mask = index_.size() - 1;
  // The walk ends at the first entry of another generation; claim grows the index before it is
  // more than half full, so there is one to meet.
  for (size_t at = hashOf(number) & mask; index_[at].generation == generation_; at = (at + 1) & mask)
    if (index_[at].number == number) return index_[at].slot;
  return kNoSlot;
}

void PageCache::index(uint32_t slot) {
  const size_t mask = index_.size() - 1;
  size_t at = hashOf(slots_[slot].number) & mask;
  while (index_[at].generation == generation_) at = (at + 1) & mask;
  index_[at] = IndexEntry{slots_[slot].number, slot, generation_};
}

// Doubles the index (from 64 entries) and enters this command's slots again; kept at most half
// full, so that a search meets an empty entry soon.
void PageCache::growIndex() {
  index_.assign(std::max<size_t>(64, 2 * index_.size()), IndexEntry{});
  for (uint32_t k = 0; k < used_; ++k) index(k);
}

const CachedPage* PageCache::find(PAGENO number) const {
  const size_t k = slotIndexOf(number);
  return k != kNoSlot && slots_[k].valid ? &slots_[k].kept : nullptr;
}

void PageCache::forget(PAGENO number) {
  const size_t k = slotIndexOf(number);
  if (k == kNoSlot || !slots_[k].valid) return;
  // The slot stays in the index, because emptying its entry would cut the probe run to numbers
  // placed beyond it; claim finds it there and uses it again.
  slots_[k].valid = false;
  bytes_ -= slots_[k].bytes;
}

PageCache::Slot& PageCache::claim(PAGENO number) {
  if (const size_t k = slotIndexOf(number); k != kNoSlot) {
    forget(number);
    return slots_[k];
  }
  if (used_ == slots_.size()) slots_.emplace_back();
  // Counts the slot about to be added: the 33rd gives 66 > 64, so the index doubles to 128 before
  // the slot is entered.
  if (2 * (used_ + 1) > index_.size()) growIndex();
  Slot& slot = slots_[used_];
  slot.number = number;
  slot.valid = false;
  index(static_cast<uint32_t>(used_++));
  return slot;
}

const CachedPage& PageCache::admit(Slot& filled) {
  filled.kept.resetValues();
  filled.bytes = footprint(filled.kept);
  Slot* slot = &filled;
  // A page larger than the whole budget is still kept, alone, because the total is not tested
  // again after the fresh start.
  if (bytes_ + filled.bytes > kBudgetBytes) slot = &startAfreshWith(filled);
  slot->valid = true;
  bytes_ += slot->bytes;
  return slot->kept;
}

PageCache::Slot& PageCache::startAfreshWith(Slot& filled) {
  if (&filled != &slots_.front()) std::swap(slots_.front(), filled);
  clear();
  // clear() has just given up all slots and emptied the index, so the front slot must be taken and
  // entered again to be found.
  used_ = 1;
  index(0);
  return slots_.front();
}

const CachedPage& PageCache::keep(PageHdr&& page) {
  Slot& slot = claim(page.PgNum);
  slot.kept.page = std::move(page);
  return admit(slot);
}

void PageCache::clear() {
  for (size_t k = 0; k < used_; ++k) slots_[k].valid = false;
  used_ = 0;
  bytes_ = 0;
  ++generation_;
}

void clearPages(PageCache& cache) { cache.clear(); }

PageCache* commandPages(Database& db) {
  if (!inCommand(db) || !db.tuning.keepPages) return nullptr;
  if (!db.cache.pages) db.cache.pages.reset(new PageCache);
  return db.cache.pages.get();
}

const CachedPage& readPage(Database& db, PAGENO Page, CachedPage& scratch) {
  PageCache* cache = commandPages(db);
  if (!cache) return scratch = CachedPage(FetchPage(db, Page));
  if (const CachedPage* kept = cache->find(Page)) return *kept;
  return cache->keepFilled(Page, [&](PageHdr& into) { FetchPageInto(db, Page, into); });
}

}  // namespace ftindex
