// A tree of its own for the tests of the btree layer: B-TREE_FILE in a fresh directory, and
// posting lists held in memory in place of POSTINGSFILE, which that layer does not see.
#pragma once

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "btree/pagestore.h"
#include "btree/treeinsert.h"
#include "btree/treeremove.h"
#include "support/tempdir.h"
#include "util/directory.h"
#include "util/file.h"
#include "util/mappedfile.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex::testing {

// Posting lists in memory, as insertion and removal ask for them. A list lies in a block of 1, g,
// g^2, ... offsets (g is `growth`), which takes 4 bytes for its count and 4 for each offset, and
// blocks are handed out one after another from offset 400, as POSTINGSFILE hands out its first
// ones: the first new lists are at 400, 408, 416, .... A list moves to a new block when an append
// finds its block full, or when a removal leaves it fitting a smaller one; an emptied list is let
// go. No block is handed out twice, so a list that moved is at an offset no list had before.
class MemoryLists : public PostingLists, public PostingRemoval {
 public:
  explicit MemoryLists(NUMPTRS growth = 2) : growth_(growth) {}

  // While set, every create, append and removal is refused with it, and nothing changes.
  std::optional<Status> refusal;

  // Every removal asked for, refused or not, in order.
  struct Removal {
    POSTINGSPTR list;
    TEXTPTR low, high;
  };
  std::vector<Removal> removals;

  // The list `documents` at `at`, in the smallest block that holds it: for a tree written by hand,
  // whose leaves name their lists' offsets. Blocks handed out later lie past it.
  void put(POSTINGSPTR at, std::vector<TEXTPTR> documents) {
    const NUMPTRS capacity = capacityFor(static_cast<NUMPTRS>(documents.size()));
    lists_[at] = std::move(documents);
    capacities_[at] = capacity;
    end_ = std::max<POSTINGSPTR>(end_, at + blockBytes(capacity));
  }

  // Every list, by its offset.
  const std::map<POSTINGSPTR, std::vector<TEXTPTR>>& held() const { return lists_; }
  // The documents of the list at `pptr`; none for an offset that holds no list.
  std::vector<TEXTPTR> documents(POSTINGSPTR pptr) const {
    const auto it = lists_.find(pptr);
    return it == lists_.end() ? std::vector<TEXTPTR>{} : it->second;
  }
  // Where the next block is handed out.
  POSTINGSPTR end() const { return end_; }

  Result<POSTINGSPTR> create(TEXTPTR TextOffset) override {
    if (refusal) return *refusal;
    return place({TextOffset});
  }

  Status append(POSTINGSPTR* pptr, TEXTPTR TextOffset) override {
    if (refusal) return *refusal;
    std::vector<TEXTPTR>& list = listAt(*pptr);
    if (static_cast<NUMPTRS>(list.size()) < capacities_[*pptr]) {
      list.push_back(TextOffset);
      return Status();
    }
    std::vector<TEXTPTR> grown = std::move(list);
    grown.push_back(TextOffset);
    letGo(*pptr);
    *pptr = place(std::move(grown));
    return Status();
  }

  Result<NUMPTRS> remove(POSTINGSPTR* pptr, TEXTPTR low, TEXTPTR high) override {
    removals.push_back({*pptr, low, high});
    if (refusal) return *refusal;
    std::vector<TEXTPTR> kept;
    for (TEXTPTR e : listAt(*pptr))
      if (e < low || e >= high) kept.push_back(e);
    const NUMPTRS left = static_cast<NUMPTRS>(kept.size());
    if (left == 0) {
      letGo(*pptr);
      *pptr = KEYNOTFOUND;
    } else if (capacityFor(left) < capacities_[*pptr]) {
      letGo(*pptr);
      *pptr = place(std::move(kept));
    } else {
      lists_[*pptr] = std::move(kept);
    }
    return left;
  }

 private:
  static POSTINGSPTR blockBytes(NUMPTRS capacity) { return 4 + 4 * capacity; }

  NUMPTRS capacityFor(NUMPTRS count) const {
    NUMPTRS capacity = 1;
    while (capacity < count) capacity *= growth_;
    return capacity;
  }

  // The list at `pptr`; an offset that holds none is damage, as POSTINGSFILE would find it.
  std::vector<TEXTPTR>& listAt(POSTINGSPTR pptr) {
    const auto it = lists_.find(pptr);
    if (it == lists_.end()) raise(Status::corrupted(Status::Condition::NoBlock, Status::Facts{.where = pptr}));
    return it->second;
  }

  POSTINGSPTR place(std::vector<TEXTPTR> documents) {
    const POSTINGSPTR at = end_;
    put(at, std::move(documents));
    return at;
  }

  void letGo(POSTINGSPTR pptr) {
    lists_.erase(pptr);
    capacities_.erase(pptr);
  }

  NUMPTRS growth_;
  std::map<POSTINGSPTR, std::vector<TEXTPTR>> lists_;
  std::map<POSTINGSPTR, NUMPTRS> capacities_;
  POSTINGSPTR end_ = 400;
};

// B-TREE_FILE of `pageSize`-byte pages in a fresh directory, created as a database creates it (an
// empty root leaf), with posting lists in memory for its leaves to point at.
class TreeFile {
 public:
  explicit TreeFile(int pageSize = 256, NUMPTRS growth = 2, KeyOrder order = KeyOrder::ByKeyValue)
      : lists(growth), store_(create(dir_, pageSize, order)) {}

  MemoryLists lists;

  PageStore& store() { return store_; }
  int pageSize() const { return store_.pageSize(); }

  // The bytes of B-TREE_FILE as the file holds them now.
  std::string bytes() const { return dir_.read(BTREEFILE); }

  // Inserts `key` occurring in the document at `TextOffset`, with `lists`.
  Status insert(std::string_view key, TEXTPTR TextOffset) { return InsertTree(store_, lists, key, TextOffset); }

 private:
  static PageStore create(const TempDir& dir, int pageSize, KeyOrder order) {
    std::optional<io::Directory> at = io::Directory::open(dir.path());
    std::optional<io::File> file = at ? at->openEntry(BTREEFILE, io::File::Mode::CreateNew) : std::nullopt;
    if (!file) raise(Status::systemRefused(Status::Action::Create, dir.file(BTREEFILE), errno));
    PageStore store(io::MappedFile(std::move(*file), io::MappedFile::Access::Store), pageSize, order);
    CreateRoot(store);
    return store;
  }

  TempDir dir_;
  PageStore store_;
};

}  // namespace ftindex::testing
