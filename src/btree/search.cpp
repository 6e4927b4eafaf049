#include "btree/search.h"

#include "btree/keyorder.h"
#include "btree/pagefile.h"
#include "common/fatal.h"

namespace ftindex {

int FindInsertionPosition(const std::vector<KeyRecord>& entries, std::string_view Key, int* Found) {
  *Found = 0;
  int Count = 0;
  for (const KeyRecord& entry : entries) {
    int Result = CompareKeys(Key, entry.StoredKey);
    if (Result == KEYS_EQUAL) {
      *Found = 1;
      return Count + 1;
    }
    if (Result == KEY_BEFORE) return Count;
    ++Count;
  }
  return Count;
}

PAGENO FindPageNumOfChild(const PageHdr& page, std::string_view Key) {
  for (const KeyRecord& entry : page.KeyList)
    if (CompareKeys(Key, entry.StoredKey) != KEY_AFTER) return entry.PgNum;
  return page.PtrToFinalRtgPg;
}

POSTINGSPTR searchLeaf(const PageHdr& page, std::string_view key) {
  int Found;
  int position = FindInsertionPosition(page.KeyList, key, &Found);
  return Found ? page.KeyList[position - 1].Posting : KEYNOTFOUND;
}

PageHdr FetchChild(Database& db, const PageHdr& page, std::string_view key, PAGENO& depth) {
  // On a sound tree every root-to-leaf path visits distinct pages, so it is no longer than the
  // file has pages. The child is fetched first, so that one past the file is reported as
  // FetchPage reports any page out of range.
  PAGENO child = FindPageNumOfChild(page, key);
  PageHdr fetched = FetchPage(db, child);
  if (++depth > FindNumPagesInTree(db)) die(-1, "FetchPage: corrupted Page %d\n", child);
  return fetched;
}

// Key values compare as CompareKeys compares their keys: it takes the sign of their difference,
// which for two finite doubles is zero exactly when they are equal and negative exactly when the
// first is smaller.
int findKeyValue(const PageHdr& page, double keyValue, int* Found) {
  *Found = 0;
  const int n = static_cast<int>(page.KeyList.size());
  for (int Count = 0; Count < n; ++Count) {
    const double stored = str2dbl(page.KeyList[Count].StoredKey);
    if (keyValue == stored) {
      *Found = 1;
      return Count + 1;
    }
    if (keyValue < stored) return Count;
  }
  return n;
}

PAGENO childOfKeyValue(const CachedPage& page, double keyValue) {
  const std::vector<KeyRecord>& entries = page.page.KeyList;
  for (size_t k = 0; k < entries.size(); ++k)
    if (!(keyValue > page.keyValue(k))) return entries[k].PgNum;
  return page.page.PtrToFinalRtgPg;
}

const CachedPage& descendToLeaf(Database& db, PAGENO PageNo, double keyValue, const char* where,
                                CachedPage& scratch, std::vector<PAGENO>* path) {
  PAGENO depth = 1;
  const CachedPage* page = &readPage(db, PageNo, scratch);
  while (page->page.isNonLeaf()) {
    PAGENO child = childOfKeyValue(*page, keyValue);
    if (path) path->push_back(page->page.PgNum);
    page = &readPage(db, child, scratch);
    // As in FetchChild: a path longer than the file has pages has gone round a cycle.
    if (++depth > FindNumPagesInTree(db)) die(-1, "FetchPage: corrupted Page %d\n", child);
  }
  if (!page->page.isLeaf()) illegalPageType(where, page->page);
  return *page;
}

POSTINGSPTR treesearch(Database& db, PAGENO PageNo, std::string_view key) {
  CachedPage scratch;
  const double keyValue = str2dbl(key);
  const CachedPage& leaf = descendToLeaf(db, PageNo, keyValue, "treesearch", scratch);
  int Found;
  int position = findKeyValue(leaf.page, keyValue, &Found);
  return Found ? leaf.page.KeyList[position - 1].Posting : KEYNOTFOUND;
}

}  // namespace ftindex
