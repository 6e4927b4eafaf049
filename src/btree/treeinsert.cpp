#include "btree/treeinsert.h"

#include <cassert>
#include <vector>

#include "btree/keyorder.h"
#include "btree/leafedit.h"
#include "btree/pagestore.h"
#include "btree/treesearch.h"
#include "btree/split.h"
#include "util/le.h"

namespace ftindex {
namespace {

std::vector<int> entrySizes(const PageHdr& page) {
  std::vector<int> sizes;
  sizes.reserve(page.KeyList.size());
  for (const KeyRecord& entry : page.KeyList) sizes.push_back(entry.diskSize());
  return sizes;
}

// True when entry `k` of `entries` sorts strictly between the entries beside it. A key enters a
// page at the place a descent found for it, past the entries below it and before the first above
// it, which keeps a page's order even where damage left it out of order elsewhere.
[[maybe_unused]] bool sortsBetween(KeyOrder order, const std::vector<KeyRecord>& entries, size_t k) {
  return (k == 0 || CompareKeys(order, entries[k - 1].StoredKey, entries[k].StoredKey) == kKeyBefore) &&
         (k + 1 == entries.size() || CompareKeys(order, entries[k].StoredKey, entries[k + 1].StoredKey) == kKeyBefore);
}

// The key of the leaf entry that starts at byte `at` of the encoded leaf `page`.
[[maybe_unused]] std::string_view leafKeyAt(const unsigned char* page, size_t at) {
  return {reinterpret_cast<const char*>(page + at + kPageWordBytes), static_cast<size_t>(io::get32(page + at))};
}

Status refusedKey(Status::Condition why, std::string_view Key) {
  return Status::refused(why, Status::Facts{.key = std::string(Key)});
}

// True when `page` fits in a page as it is, or some split would make both halves fit.
bool fitsOrSplits(const PageStore& store, const PageHdr& page) {
  return page.NumBytes <= store.pageSize() || chooseSplit(page.isLeaf(), entrySizes(page), store.pageSize());
}

// Appends the document to the list of the entry of `place`. The leaf is written again only when
// the list moved to another block (btree/leafedit.h).
Status appendToListOf(PageStore& store, PostingLists& lists, const LeafPlace& place, TEXTPTR TextOffset) {
  POSTINGSPTR posting = place.posting;
  Status appended = lists.append(&posting, TextOffset);
  if (appended.ok() && posting != place.posting) storePosting(store, place, posting);
  return appended;
}

// Flushes `page`, or splits it when it has outgrown its page.
std::optional<upKey> flushOrSplit(PageStore& store, PageHdr&& page) {
  fillIn(page);
  if (page.NumBytes > store.pageSize()) return SplitPage(store, std::move(page));
  FlushPage(store, std::move(page));
  return std::nullopt;
}

// Enters `Key` into the leaf of `place` where it lies in the file, when the leaf is stored as a
// flush would store it and has room for the entry: the new list first, then the entry moved in
// among the others, so the page comes out byte for byte as FetchPage, insertion and FlushPage
// would leave it. Ok, or the list refused (nothing written); nullopt, with nothing written, when
// the leaf is not so.
std::optional<Status> insertNewKeyInPlace(PageStore& store, PostingLists& lists, const LeafPlace& place,
                                          std::string_view Key, TEXTPTR TextOffset) {
  const size_t newEnd = place.entriesEnd + KEYOVERHEAD + Key.size();
  if (newEnd > static_cast<size_t>(store.pageSize()) || !storedAsFlushed(store, place.leaf, place.entriesEnd))
    return std::nullopt;
  Result<POSTINGSPTR> PostOffset = lists.create(TextOffset);
  if (!PostOffset.ok()) return PostOffset.status();
  unsigned char* page = store.editInPlace(pageOffset(store, place.leaf), newEnd);
  // The entry the key goes in front of, if any, sorts after it.
  assert(place.entryAt == place.entriesEnd || CompareKeys(store.keyOrder(), Key, leafKeyAt(page, place.entryAt)) == kKeyBefore);
  insertLeafEntry(page, place.entryAt, place.entriesEnd, Key, *PostOffset);
  return Status();
}

// Enters `Key`, which leaf `page` lacks, at `InsertionPosition`, with a new list holding the
// document: the leaf's split, if it split, or the refusal, with nothing written, when no page
// could hold the key or no list be made.
Result<std::optional<upKey>> insertNewKey(PageStore& store, PostingLists& lists, PageHdr&& page,
                                          int InsertionPosition, std::string_view Key, TEXTPTR TextOffset) {
  page.KeyList.insert(page.KeyList.begin() + InsertionPosition, KeyRecord{0, std::string(Key), 0});
  assert(sortsBetween(store.keyOrder(), page.KeyList, static_cast<size_t>(InsertionPosition)));
  fillIn(page);
  // Refuse before anything is written: no posting block and no page for a key that can't be kept.
  if (!fitsOrSplits(store, page)) return refusedKey(Status::Condition::KeyDoesNotFit, Key);
  Result<POSTINGSPTR> PostOffset = lists.create(TextOffset);
  if (!PostOffset.ok()) return PostOffset.status();
  page.KeyList[InsertionPosition].Posting = *PostOffset;
  return flushOrSplit(store, std::move(page));
}

}  // namespace

bool keyTooLong(int pageSize, std::string_view Key) {
  size_t keyLen = Key.size();
  // Compared unsigned, so that a page size below kKeyLengthMargin never triggers the second limit.
  return keyLen > MAXWORDSIZE || keyLen > static_cast<unsigned>(pageSize - kKeyLengthMargin);
}

Status InsertTree(PageStore& store, PostingLists& lists, std::string_view Key, TEXTPTR TextOffset) {
  if (keyTooLong(store.pageSize(), Key)) return refusedKey(Status::Condition::KeyTooLong, Key);
  return namedOperation(kInsertion, [&] {
    Result<std::optional<upKey>> MiddleKey = PropagatedInsertion(store, lists, 1, Key, TextOffset);
    if (!MiddleKey.ok()) return MiddleKey.status();
    if (*MiddleKey) SplitRoot(store, 1, std::move(**MiddleKey));
    return Status();
  });
}

Result<std::optional<upKey>> PropagatedInsertion(PageStore& store, PostingLists& lists, PAGENO PageNo,
                                                 std::string_view Key, TEXTPTR TextOffset) {
  std::vector<PAGENO> path;
  path.reserve(16);  // deeper than any tree of pages of a usual size
  const LeafPlace place = findLeafPlace(store, PageNo, store.searchKey(Key), &path);
  InsertedAt inserted = insertAtPlace(store, lists, place, path, Key, TextOffset);
  if (!inserted.refused.ok()) return inserted.refused;
  return std::move(inserted.split);
}

InsertedAt insertAtPlace(PageStore& store, PostingLists& lists, const LeafPlace& place,
                         const std::vector<PAGENO>& path, std::string_view Key, TEXTPTR TextOffset) {
  // Each page of `path` is fetched again only to absorb the split of its child, and is then still
  // as the descent read it: a descent that reaches a leaf passes every page once (one that came
  // back to a page would go round forever, which the depth check stops), and until a page absorbs
  // its child's split the insertion writes only the posting file, the pages of the path below it
  // and new pages at the end of the file.
  InsertedAt inserted;
  if (place.found) {
    inserted.refused = appendToListOf(store, lists, place, TextOffset);
  } else if (std::optional<Status> done = insertNewKeyInPlace(store, lists, place, Key, TextOffset)) {
    inserted.refused = std::move(*done);
  } else {
    Result<std::optional<upKey>> split =
        insertNewKey(store, lists, FetchPage(store, place.leaf), place.position, Key, TextOffset);
    if (split.ok())
      inserted.split = std::move(*split);
    else
      inserted.refused = split.status();
  }
  size_t level = path.size();
  for (; inserted.split && level > 0; --level)
    inserted.split = InsertKeyInNonLeaf(store, FetchPage(store, path[level - 1]), std::move(inserted.split));
  inserted.absorbedFrom = level;
  return inserted;
}

std::optional<upKey> InsertKeyInNonLeaf(PageStore& store, PageHdr&& page, std::optional<upKey> MiddleKey) {
  if (!MiddleKey) return std::nullopt;
  KeyRecord MiddleKeyCopy{MiddleKey->left, std::move(MiddleKey->key), 0};
  if (page.KeyList.empty()) {
    page.PtrToFinalRtgPg = MiddleKey->right;
    page.KeyList.push_back(std::move(MiddleKeyCopy));
    FlushPage(store, std::move(page));
    return std::nullopt;
  }
  int Found;
  size_t InsertionPosition = FindInsertionPosition(store.keyOrder(), page.KeyList, MiddleKeyCopy.StoredKey, &Found);
  page.KeyList.insert(page.KeyList.begin() + InsertionPosition, std::move(MiddleKeyCopy));
  // A separator equal to a key of the page comes only of a damaged tree.
  assert(Found || sortsBetween(store.keyOrder(), page.KeyList, InsertionPosition));
  // The pointer that led to the split child now leads to its new right sibling.
  if (InsertionPosition + 1 < page.KeyList.size())
    page.KeyList[InsertionPosition + 1].PgNum = MiddleKey->right;
  else
    page.PtrToFinalRtgPg = MiddleKey->right;
  return flushOrSplit(store, std::move(page));
}

upKey SplitPage(PageStore& store, PageHdr&& page) {
  const int n = static_cast<int>(page.KeyList.size());
  const bool leaf = page.isLeaf();
  // A non-leaf always has a position that fits; failing that, the usual one is taken and the
  // flush below refuses the overfull half.
  int kept = chooseSplit(leaf, entrySizes(page), store.pageSize()).value_or(std::max(1, (n + 1) / 2 - 1));

  PageHdr newPage;
  newPage.PgTypeID = page.PgTypeID;
  newPage.PgNum = getNewPageNum(store);
  auto movedFrom = page.KeyList.begin() + (leaf ? kept : kept + 1);
  newPage.KeyList.assign(std::make_move_iterator(movedFrom), std::make_move_iterator(page.KeyList.end()));

  upKey split{page.PgNum, newPage.PgNum, {}};
  if (leaf) {
    newPage.PgNumOfNxtLfPg = page.PgNumOfNxtLfPg;
    page.PgNumOfNxtLfPg = newPage.PgNum;
    split.key = page.KeyList[kept - 1].StoredKey;  // a copy of the last key kept on the left
  } else {
    KeyRecord& middle = page.KeyList[kept];  // it leaves both pages and goes up
    newPage.PtrToFinalRtgPg = page.PtrToFinalRtgPg;
    page.PtrToFinalRtgPg = middle.PgNum;
    split.key = std::move(middle.StoredKey);
  }
  page.KeyList.resize(kept);
  FlushPage(store, std::move(page));
  FlushPage(store, std::move(newPage));
  return split;
}

void SplitRoot(PageStore& store, PAGENO RootPageNum, upKey&& split) {
  PageHdr lower = FetchPage(store, RootPageNum);
  PageHdr root;
  root.PgTypeID = kNonLeaf;
  root.PgNum = RootPageNum;
  root.PtrToFinalRtgPg = split.right;
  lower.PgNum = getNewPageNum(store);
  root.KeyList.push_back(KeyRecord{lower.PgNum, std::move(split.key), 0});
  FlushPage(store, std::move(root));
  FlushPage(store, std::move(lower));
}

}  // namespace ftindex
