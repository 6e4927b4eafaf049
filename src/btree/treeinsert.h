// Insertion into the B+-tree.
//
// InsertTree records that a word occurs in a document: a known key gets the document appended to
// its posting list, a new key gets a one-entry list and a leaf entry. Overfull pages split on the
// way back up; a split of the root makes the tree one level taller while the root stays at page 1.
//
// Writes of one insertion, in order: the posting block, the leaf, each parent from the bottom up,
// then (after a root split) page 1 and the moved page. A leaf is rewritten only when its entries
// or a posting offset in it changed. The file grows by one page per split and one more per root
// split.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "btree/page.h"
#include "btree/pagestore.h"
#include "btree/treesearch.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

// What insertion asks of the posting lists. The tree does not own them, it only keeps their
// offsets in its leaves: whoever owns both hands these in.
class PostingLists {
 public:
  virtual ~PostingLists() = default;

  // A new list holding only `TextOffset`: its offset, or why none can be made (nothing written).
  virtual Result<POSTINGSPTR> create(TEXTPTR TextOffset) = 0;

  // Appends `TextOffset` to the list at *pptr, which may move to another block (*pptr then
  // changes): ok, or why not (nothing written).
  virtual Status append(POSTINGSPTR* pptr, TEXTPTR TextOffset) = 0;

  // A hint that the list at `pptr` is soon appended to: its bytes may be prefetched. Changes
  // nothing; an offset that is no list is passed over.
  virtual void prefetch(POSTINGSPTR) const {}

  // A hint, given a while after prefetch, that a TextOffset is soon appended to the list at `pptr`:
  // the place where it goes may be prefetched. Changes nothing; an offset that is no list is
  // passed over.
  virtual void prefetchAppend(POSTINGSPTR) const {}
};

// The result of a split, handed to the parent level.
struct upKey {
  PAGENO left;      // the page that was split; it keeps the lower part
  PAGENO right;     // the new page, holding the upper part
  std::string key;  // the separator: keys in left's subtree are <= key, keys in right's are greater
};

// Inserts word `Key` (lower-case letters) occurring in the document at `TextOffset`: ok, or
// refused with nothing written, for a key of more than MAXWORDSIZE or PAGESIZE - kKeyLengthMargin
// (36) characters ("ERROR: key is too long-operation aborted" and "offending key:"), one that no
// split could fit into a page, or a list that `lists` can't make or grow.
Status InsertTree(PageStore& store, PostingLists& lists, std::string_view Key, TEXTPTR TextOffset);

// The operation an insertion's messages name: a page of an illegal type met on its way.
inline constexpr const char* kInsertion = "Prop-Insertion";

// True when InsertTree refuses `Key` for its length alone: more than MAXWORDSIZE or
// `pageSize` - kKeyLengthMargin characters.
bool keyTooLong(int pageSize, std::string_view Key);

// Inserts into the subtree rooted at `PageNo`: the split of that page, if it split, or the
// refusal, with nothing written.
Result<std::optional<upKey>> PropagatedInsertion(PageStore& store, PostingLists& lists, PAGENO PageNo,
                                                 std::string_view Key, TEXTPTR TextOffset);

// What an insertion at a known place did to the tree.
struct InsertedAt {
  std::optional<upKey> split;  // the split of the top page of the path, which the caller absorbs
  // The pages of the path from this index on absorbed a split (none when it is the path's size).
  // They, the place's leaf and new pages at the end of the file are all the pages the insertion
  // may have changed.
  size_t absorbedFrom = 0;
  Status refused;  // why the key was not inserted, with nothing written; ok when it was
};

// Inserts `Key` at `place`, which a descent through the non-leaf pages `path` (root first) found
// in the tree as it is now.
InsertedAt insertAtPlace(PageStore& store, PostingLists& lists, const LeafPlace& place,
                         const std::vector<PAGENO>& path, std::string_view Key, TEXTPTR TextOffset);

// Absorbs a child's split into non-leaf `page`, consuming it.
std::optional<upKey> InsertKeyInNonLeaf(PageStore& store, PageHdr&& page, std::optional<upKey> MiddleKey);

// Splits overfull `page` (see chooseSplit), writing the old page and then the new one.
upKey SplitPage(PageStore& store, PageHdr&& page);

// Grows a new root at `RootPageNum` (always 1) above the split of the old root, which moves to
// the end of the file.
void SplitRoot(PageStore& store, PAGENO RootPageNum, upKey&& split);

}  // namespace ftindex
