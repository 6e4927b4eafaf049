#include "btree/insert.h"

#include <vector>

#include "btree/pagefile.h"
#include "btree/search.h"
#include "btree/split.h"
#include "postings/postinglist.h"

namespace ftindex {
namespace {

std::vector<int> entrySizes(const PageHdr& page) {
  std::vector<int> sizes;
  sizes.reserve(page.KeyList.size());
  for (const KeyRecord& entry : page.KeyList) sizes.push_back(entry.diskSize());
  return sizes;
}

void refuseKey(Database& db, const char* why, std::string_view Key) {
  std::fprintf(db.out, "ERROR: %s-operation aborted\n", why);
  std::fprintf(db.out, "offending key:\"%s\"\n", std::string(Key).c_str());
}

// True when `page` fits in a page as it is, or some split would make both halves fit.
bool fitsOrSplits(const Database& db, const PageHdr& page) {
  return page.NumBytes <= db.PAGESIZE || chooseSplit(page.isLeaf(), entrySizes(page), db.PAGESIZE);
}

// Flushes `page`, or splits it when it has outgrown its page.
std::optional<upKey> flushOrSplit(Database& db, PageHdr&& page) {
  fillIn(page);
  if (page.NumBytes > db.PAGESIZE) return SplitPage(db, std::move(page));
  FlushPage(db, std::move(page));
  return std::nullopt;
}

}  // namespace

bool keyTooLong(const Database& db, std::string_view Key) {
  size_t keyLen = Key.size();
  // Compared unsigned, so that a page size below 36 never triggers the second limit.
  return keyLen > MAXWORDSIZE || keyLen > static_cast<unsigned>(db.PAGESIZE - 36);
}

void InsertTree(Database& db, std::string_view Key, TEXTPTR TextOffset) {
  if (keyTooLong(db, Key)) {
    refuseKey(db, "key is too long", Key);
    return;
  }
  std::optional<upKey> MiddleKey = PropagatedInsertion(db, 1, Key, TextOffset);
  if (MiddleKey) SplitRoot(db, 1, std::move(*MiddleKey));
}

std::optional<upKey> PropagatedInsertion(Database& db, PAGENO PageNo, std::string_view Key,
                                         TEXTPTR TextOffset) {
  // The pages of the path from PageNo down stay in memory, unchanged, while the level below is
  // updated; each then absorbs the split of its child, if there was one.
  std::vector<PageHdr> path;
  PAGENO depth = 1;
  PageHdr page = FetchPage(db, PageNo);
  while (page.isNonLeaf()) {
    PageHdr child = FetchChild(db, page, Key, depth);
    path.push_back(std::move(page));
    page = std::move(child);
  }
  if (!page.isLeaf()) illegalPageType("Prop-Insertion", page);
  std::optional<upKey> split = InsertKeyInLeaf(db, std::move(page), Key, TextOffset);
  for (; split && !path.empty(); path.pop_back())
    split = InsertKeyInNonLeaf(db, std::move(path.back()), std::move(split));
  return split;
}

std::optional<upKey> InsertKeyInLeaf(Database& db, PageHdr&& page, std::string_view Key,
                                     TEXTPTR TextOffset) {
  int Found;
  int InsertionPosition = FindInsertionPosition(page.KeyList, Key, &Found);
  if (Found) {
    KeyRecord& entry = page.KeyList[InsertionPosition - 1];
    POSTINGSPTR oldpointer = entry.Posting;
    if (UpdatePostingsFile(db, &entry.Posting, TextOffset) && entry.Posting != oldpointer)
      FlushPage(db, std::move(page));
    return std::nullopt;
  }
  page.KeyList.insert(page.KeyList.begin() + InsertionPosition, KeyRecord{0, std::string(Key), 0});
  fillIn(page);
  // Refuse before anything is written: no posting block and no page for a key that can't be kept.
  if (!fitsOrSplits(db, page)) {
    refuseKey(db, "key does not fit in a page", Key);
    return std::nullopt;
  }
  std::optional<POSTINGSPTR> PostOffset = CreatePosting(db, TextOffset);
  if (!PostOffset) return std::nullopt;
  page.KeyList[InsertionPosition].Posting = *PostOffset;
  return flushOrSplit(db, std::move(page));
}

std::optional<upKey> InsertKeyInNonLeaf(Database& db, PageHdr&& page, std::optional<upKey> MiddleKey) {
  if (!MiddleKey) return std::nullopt;
  KeyRecord MiddleKeyCopy{MiddleKey->left, std::move(MiddleKey->key), 0};
  if (page.KeyList.empty()) {
    page.PtrToFinalRtgPg = MiddleKey->right;
    page.KeyList.push_back(std::move(MiddleKeyCopy));
    FlushPage(db, std::move(page));
    return std::nullopt;
  }
  int Found;
  size_t InsertionPosition = FindInsertionPosition(page.KeyList, MiddleKeyCopy.StoredKey, &Found);
  page.KeyList.insert(page.KeyList.begin() + InsertionPosition, std::move(MiddleKeyCopy));
  // The pointer that led to the split child now leads to its new right sibling.
  if (InsertionPosition + 1 < page.KeyList.size())
    page.KeyList[InsertionPosition + 1].PgNum = MiddleKey->right;
  else
    page.PtrToFinalRtgPg = MiddleKey->right;
  return flushOrSplit(db, std::move(page));
}

upKey SplitPage(Database& db, PageHdr&& page) {
  const int n = static_cast<int>(page.KeyList.size());
  const bool leaf = page.isLeaf();
  // A non-leaf always has a position that fits; failing that, the usual one is taken and the
  // flush below refuses the overfull half.
  int kept = chooseSplit(leaf, entrySizes(page), db.PAGESIZE).value_or(std::max(1, (n + 1) / 2 - 1));

  PageHdr newPage;
  newPage.PgTypeID = page.PgTypeID;
  newPage.PgNum = getNewPageNum(db);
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
  FlushPage(db, std::move(page));
  FlushPage(db, std::move(newPage));
  return split;
}

void SplitRoot(Database& db, PAGENO RootPageNum, upKey&& split) {
  PageHdr lower = FetchPage(db, RootPageNum);
  PageHdr root;
  root.PgTypeID = NONLEAF;
  root.PgNum = RootPageNum;
  root.PtrToFinalRtgPg = split.right;
  lower.PgNum = getNewPageNum(db);
  root.KeyList.push_back(KeyRecord{lower.PgNum, std::move(split.key), 0});
  FlushPage(db, std::move(root));
  FlushPage(db, std::move(lower));
}

}  // namespace ftindex
