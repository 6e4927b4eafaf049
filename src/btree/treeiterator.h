// The leaf entries of the tree in key order, read where they lie: one descent from the root (to
// the first leaf, or to the leaf where a key belongs), then along the leaf chain. P, the range and
// distance queries and the prefix query all walk the tree this way.
//
// Each page is checked as FetchPage checks it before any of its entries is handed out, and no page
// is read twice: a descent or a leaf chain that comes back to a page (only a damaged tree has one)
// ends the walk with "FetchPage: corrupted Page %d" for that page. A page that is neither leaf nor
// non-leaf ends it as an illegal page type met by `where`. An iterator that met such a fatal error
// is no longer valid and its status() says what it met.
#pragma once

#include <string_view>
#include <vector>

#include "btree/page.h"
#include "btree/pagestore.h"
#include "btree/pagewalk.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

class TreeIterator {
 public:
  // Reads the pages of `store`. A page of an illegal type it meets is an unnamed condition, which
  // the walk that uses it names (namedBy).
  explicit TreeIterator(PageStore& store);

  // To the first entry of the tree: the descent follows every page's first child.
  void first();

  // To the first entry of the leaf where `key` belongs (the descent of a lookup) that does not
  // sort before `key`.
  void seek(std::string_view key);

  // To the next entry in key order, along the leaf chain. Requires valid().
  void next();

  // At an entry: false past the last one, and after a fatal error.
  bool valid() const { return valid_; }

  // The entry's key and posting offset. Requires valid(); a key views the file's bytes.
  std::string_view key() const { return entry_.StoredKey; }
  POSTINGSPTR value() const { return entry_.Posting; }

  // Ok, or the fatal error that ended the walk.
  const Status& status() const { return status_; }

 private:
  // Reads page `page`, once at most, checked; raises what it meets.
  PageReader enter(PAGENO page);
  // Makes `page`, just entered, the leaf the entries come from, checked whole first.
  void openLeaf(const PageReader& page);
  // Steps on to the next entry of the current leaf, or of the leaves after it.
  void advance();
  template <typename F>
  void guarded(F f);

  PageStore& store_;
  ReachedPages reached_{0};
  PageReader leaf_{nullptr, 0};
  NUMKEYS left_ = 0;  // entries of leaf_ not yet handed out
  PageReader::Entry entry_;
  bool valid_ = false;
  Status status_;
};

}  // namespace ftindex
