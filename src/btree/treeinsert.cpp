#include "btree/treeinsert.h"

#include <vector>

#include "btree/keyorder.h"
#include "btree/pagestore.h"
#include "btree/treesearch.h"
#include "btree/split.h"
#include "util/le.h"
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

// Appends the document to the list of the entry of `place`. The leaf is written again only when
// the list moved to another block: the new offset alone, where the leaf is stored as a flush
// would store it, and otherwise the whole page.
void appendToListOf(Database& db, const LeafPlace& place, TEXTPTR TextOffset) {
  POSTINGSPTR posting = place.posting;
  if (!UpdatePostingsFile(db, &posting, TextOffset) || posting == place.posting) return;
  if (storedAsFlushed(db, place.leaf, place.entriesEnd)) {
    io::put32(db.fpbtree.change(pageOffset(db, place.leaf) + static_cast<int64_t>(place.postingAt), 4), posting);
    return;
  }
  PageHdr page = FetchPage(db, place.leaf);
  page.KeyList[place.position - 1].Posting = posting;
  FlushPage(db, std::move(page));
}

// Flushes `page`, or splits it when it has outgrown its page.
std::optional<upKey> flushOrSplit(Database& db, PageHdr&& page) {
  fillIn(page);
  if (page.NumBytes > db.PAGESIZE) return SplitPage(db, std::move(page));
  FlushPage(db, std::move(page));
  return std::nullopt;
}

// Enters `Key`, which leaf `page` lacks, at `InsertionPosition`, with a new list holding the
// document; refused, with nothing written, when no page could hold it.
std::optional<upKey> insertNewKey(Database& db, PageHdr&& page, int InsertionPosition, std::string_view Key,
                                  TEXTPTR TextOffset) {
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
  // The non-leaf pages passed on the way down, by number. Each is fetched again only to absorb the
  // split of its child, and is then still as the descent read it: a descent that reaches a leaf
  // passes every page once (one that came back to a page would go round forever, which the depth
  // check stops), and until a page absorbs its child's split the insertion writes only the
  // posting file, the pages of the path below it and new pages at the end of the file.
  std::vector<PAGENO> path;
  path.reserve(16);  // deeper than any tree of pages of a usual size
  const LeafPlace place = findLeafPlace(db, PageNo, SearchKey(Key), "Prop-Insertion", &path);
  std::optional<upKey> split;
  if (place.found)
    appendToListOf(db, place, TextOffset);
  else
    split = insertNewKey(db, FetchPage(db, place.leaf), place.position, Key, TextOffset);
  for (; split && !path.empty(); path.pop_back())
    split = InsertKeyInNonLeaf(db, FetchPage(db, path.back()), std::move(split));
  return split;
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
