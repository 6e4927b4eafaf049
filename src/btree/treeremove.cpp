#include "btree/treeremove.h"

#include "btree/keyorder.h"
#include "btree/leafedit.h"
#include "btree/treesearch.h"

namespace ftindex {

Status removeFromTree(PageStore& store, PostingRemoval& lists, std::string_view Key, TEXTPTR low, TEXTPTR high) {
  // A page of an illegal type met on the way is said as met by "RemoveFromTree", as it always was.
  const LeafPlace place = namedOperation("RemoveFromTree", [&] { return findLeafPlace(store, 1, store.searchKey(Key)); });
  if (!place.found) return Status();
  POSTINGSPTR posting = place.posting;
  Result<NUMPTRS> left = lists.remove(&posting, low, high);
  if (!left.ok()) return left.status();
  if (*left == 0)
    eraseEntry(store, place);
  else if (posting != place.posting)
    storePosting(store, place, posting);
  return Status();
}

}  // namespace ftindex
