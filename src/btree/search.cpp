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
  // file has pages.
  PAGENO child = FindPageNumOfChild(page, key);
  if (++depth > FindNumPagesInTree(db)) die(-1, "FetchPage: corrupted Page %d\n", child);
  return FetchPage(db, child);
}

POSTINGSPTR treesearch(Database& db, PAGENO PageNo, std::string_view key) {
  PAGENO depth = 1;
  PageHdr page = FetchPage(db, PageNo);
  while (page.isNonLeaf()) page = FetchChild(db, page, key, depth);
  if (!page.isLeaf()) illegalPageType("treesearch", page);
  return searchLeaf(page, key);
}

}  // namespace ftindex
