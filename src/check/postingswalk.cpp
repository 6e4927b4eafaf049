#include "check/postingswalk.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "util/status.h"
#include "util/le.h"
#include "text/textstore.h"
#include "postings/blockstore.h"
#include "postings/postinglist.h"
#include "postings/sizeclass.h"

namespace ftindex {
namespace {

// The bytes a block covers, and what holds it: a leaf entry (its index) or a free chain.
struct Block {
  int64_t start;
  int64_t end;
  int64_t entry;        // index of the leaf entry, or -1 for a free block
  int freeClass = 0;    // the chain a free block is on
  NUMPTRS count = 0;    // a list's count
  bool overlaps = false;  // starts inside a block before it: its list is not read
};

class PostingsWalk {
 public:
  PostingsWalk(const Database& db, const std::vector<LeafEntry>& entries, const std::vector<int64_t>& documents,
               Problems& problems, const ListVisitor& visit)
      : db_(db), entries_(entries), documents_(documents), problems_(problems), visit_(visit),
        size_(db.postings().file().size()) {}

  PostingsFacts run() {
    if (size_ < kPostingsHeaderSize) {
      problems_.report("%s: %lld bytes, shorter than its %lld-byte header", POSTINGSFILE,
                       static_cast<long long>(size_), static_cast<long long>(kPostingsHeaderSize));
      return facts_;
    }
    // Blocks are whole words, so every block starts on a word boundary, and the next one added
    // starts where the file ends: past a part of a word it could not be read back.
    if ((size_ - kPostingsHeaderSize) % 4 != 0)
      problems_.report("%s: %lld bytes is not its %lld-byte header and a whole number of 4-byte words", POSTINGSFILE,
                       static_cast<long long>(size_), static_cast<long long>(kPostingsHeaderSize));
    for (size_t i = 0; i < entries_.size(); ++i) addListBlock(i);
    for (int cls = 0; cls < NUMCLASSES; ++cls) walkFreeChain(cls);
    checkOverlaps();
    // Only blocks that overlap none before them are read, so the lists read are disjoint and
    // their total is bounded by the size of the file, however many keys share a block.
    for (const Block& block : blocks_)
      if (block.entry >= 0 && !block.overlaps) checkList(block);
    return facts_;
  }

 private:
  bool isBlockStart(int64_t offset) const {
    return offset >= kPostingsHeaderSize && (offset - kPostingsHeaderSize) % 4 == 0 && offset + 4 <= size_;
  }

  int32_t readWord(int64_t offset) const {
    unsigned char b[4];
    db_.postings().file().readAt(offset, b, 4);
    return io::get32(b);
  }

  std::string entryName(size_t i) const {
    return format("key %s (page %d)", quoted(entries_[i].key).c_str(), entries_[i].page);
  }

  std::string owner(const Block& block) const {
    return block.entry < 0 ? format("a free block of class %d", block.freeClass) : entryName(block.entry);
  }

  // The block of entry `i`'s list, when its offset and count describe one within the file.
  void addListBlock(size_t i) {
    const LeafEntry& e = entries_[i];
    if (!isBlockStart(e.posting)) {
      problems_.report("%s: posting offset %d is not a block of %s", entryName(i).c_str(), e.posting, POSTINGSFILE);
      return;
    }
    NUMPTRS count = readWord(e.posting);
    int cls = sizeClass(db_.LISTSIZE(), count);
    if (count < 1 || db_.LISTSIZE()[cls] < count) {
      problems_.report("%s: the block at %d holds count %d, not the size of a list", entryName(i).c_str(), e.posting,
                       count);
      return;
    }
    int64_t end = e.posting + blockBytes(db_.LISTSIZE(), cls);
    if (end > size_) {
      problems_.report("%s: the class-%d block at %d for its %d documents runs past the end of %s",
                       entryName(i).c_str(), cls, e.posting, count, POSTINGSFILE);
      return;
    }
    blocks_.push_back({e.posting, end, static_cast<int64_t>(i), 0, count});
    ++facts_.classes[cls].inUse;
    facts_.unusedSlots += db_.LISTSIZE()[cls] - count;
    facts_.postings += count;
  }

  void checkList(const Block& block) {
    std::vector<TEXTPTR> list = readPostings(db_.postings(), block.start);
    checkDocuments(entryName(block.entry), list);
    if (visit_) visit_(block.entry, list);
  }

  void checkDocuments(const std::string& who, const std::vector<TEXTPTR>& list) {
    for (size_t k = 0; k < list.size(); ++k) {
      if (!isDocumentStart(documents_, list[k]))
        problems_.report("%s: document offset %d (entry %zu) is not the start of a document in %s", who.c_str(),
                         list[k], k + 1, TEXTFILE);
      else if (db_.names().isRemoved(list[k]))
        problems_.report("%s: entry %zu is document %d, which %s marks removed", who.c_str(), k + 1, list[k],
                         DOCNAMESFILE);
      if (k > 0 && list[k] < list[k - 1])
        problems_.report("%s: document offsets descend at entry %zu: %d after %d", who.c_str(), k + 1, list[k],
                         list[k - 1]);
    }
  }

  void walkFreeChain(int cls) {
    std::string from = "the header";
    const FreeChainEnd end = ftindex::walkFreeChain(db_.postings(), cls, [&](POSTINGSPTR block) {
      if (!freeStarts_.insert(block).second) return false;
      blocks_.push_back({block, block + blockBytes(db_.LISTSIZE(), cls), -1, cls});
      ++facts_.classes[cls].free;
      from = format("block %d", block);
      return true;
    });
    if (end.kind == FreeChainEnd::Kind::NotABlock)
      problems_.report("free list of class %d: link %d in %s is not a block of %s", cls, end.link, from.c_str(),
                       POSTINGSFILE);
    if (end.kind == FreeChainEnd::Kind::Refused)
      problems_.report("free list of class %d: block %d, linked from %s, is on a free list already: the chain loops",
                       cls, end.link, from.c_str());
  }

  // Sorted by start, each block must begin at or after the end of every block before it.
  void checkOverlaps() {
    std::vector<Block*> byStart;
    for (Block& block : blocks_) byStart.push_back(&block);
    std::stable_sort(byStart.begin(), byStart.end(), [](const Block* a, const Block* b) { return a->start < b->start; });
    const Block* reach = nullptr;  // the block before that ends last
    for (Block* block : byStart) {
      if (reach && block->start < reach->end) {
        block->overlaps = true;
        problems_.report("%s: the block at %lld overlaps the block at %lld of %s", owner(*block).c_str(),
                         static_cast<long long>(block->start), static_cast<long long>(reach->start),
                         owner(*reach).c_str());
      }
      if (!reach || block->end > reach->end) reach = block;
    }
  }

  const Database& db_;
  const std::vector<LeafEntry>& entries_;
  const std::vector<int64_t>& documents_;
  Problems& problems_;
  const ListVisitor& visit_;
  const int64_t size_;
  PostingsFacts facts_;
  std::vector<Block> blocks_;
  std::unordered_set<int32_t> freeStarts_;
};

}  // namespace

PostingsFacts walkPostings(const Database& db, const std::vector<LeafEntry>& entries,
                           const std::vector<int64_t>& documents, Problems& problems, const ListVisitor& visit) {
  return PostingsWalk(db, entries, documents, problems, visit).run();
}

}  // namespace ftindex
