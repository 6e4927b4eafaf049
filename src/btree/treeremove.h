// Removal from the B+-tree: a document's entries leave the posting list of a key, and a key whose
// list empties leaves its leaf.
//
// Pages are never merged, split or freed, and the file never changes size. A leaf may be left
// without entries, the root or any other: it stays in the leaf chain, and the descent, the leaf
// walks and insertion pass through it as through any leaf. The separators of non-leaf pages stay
// as they are, whether or not a leaf still holds their key: they still bound the keys of their
// subtrees, which is all that a descent asks of them.
#pragma once

#include <string_view>

#include "btree/pagestore.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

// What removal asks of the posting lists. As for insertion (btree/treeinsert.h, PostingLists),
// the tree keeps only their offsets: whoever owns both hands this in.
class PostingRemoval {
 public:
  virtual ~PostingRemoval() = default;

  // Removes from the list at *pptr every document offset e with low <= e < high: the number of
  // offsets left, or why not (nothing written). A list left empty is let go and *pptr becomes
  // KEYNOTFOUND; a list that moves to another block changes *pptr.
  virtual Result<NUMPTRS> remove(POSTINGSPTR* pptr, TEXTPTR low, TEXTPTR high) = 0;
};

// Removes the document offsets in [low, high) from the posting list of `Key`, found as a lookup
// finds it (by key value, from the root down, each page checked as InsertTree checks it on its
// descent). A list left empty takes its key's entry out of the leaf; a list that moved has its new
// offset stored in the entry; the leaf is written only then (btree/leafedit.h). A key that is not
// in the tree is ok, with nothing written. What `lists` refuses is returned, with nothing written.
Status removeFromTree(PageStore& store, PostingRemoval& lists, std::string_view Key, TEXTPTR low, TEXTPTR high);

}  // namespace ftindex
