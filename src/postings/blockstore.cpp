#include "postings/blockstore.h"

#include <vector>

#include "util/fatal.h"
#include "util/le.h"
#include "postings/sizeclass.h"

namespace ftindex {
namespace {

// Ends the run unless a block of class `cls` at `pptr` lies wholly within the file, after the
// header and on a word boundary.
void checkBlock(const Database& db, int64_t pptr, int cls) {
  if (pptr < POSTINGSHEADERSIZE || (pptr - POSTINGSHEADERSIZE) % 4 != 0 ||
      pptr + blockBytes(db.LISTSIZE, cls) > db.fppost.size())
    die(-1, "POSTINGSFILE: damaged - no block of size class %d at offset %lld\n", cls,
        static_cast<long long>(pptr));
}

// `count`, read as the count word of a block in use at `pptr`, checked: not negative, and the
// block of the class that holds it lies within the file.
NUMPTRS checkedCount(const Database& db, POSTINGSPTR pptr, NUMPTRS count) {
  if (count < 0) die(-1, "POSTINGSFILE: damaged - negative count %d in the block at offset %d\n", count, pptr);
  const int cls = sizeClass(db.LISTSIZE, count);
  if (pptr + blockBytes(db.LISTSIZE, cls) > db.fppost.size())
    die(-1, "POSTINGSFILE: damaged - count %d in the block at offset %d runs past the end of the file\n",
        count, pptr);
  checkBlock(db, pptr, cls);
  return count;
}

int64_t headerWord(int cls) { return 4 * static_cast<int64_t>(cls); }

// The head of a free list and its link, the head after it.
struct FreeListHead {
  int32_t head;
  int32_t next;  // when head is not EmptyList
};

// The head of class `cls`'s free list, checked before anything relies on it: -1, or a block of
// that class within the file that does not link to itself.
FreeListHead freeListHead(const Database& db, int cls) {
  int32_t head = readPostingsWord(db, headerWord(cls));
  if (head == EmptyList) return {head, EmptyList};
  checkBlock(db, head, cls);
  int32_t next = readPostingsWord(db, head);
  if (next == head) die(-1, "POSTINGSFILE: damaged - free chain of size class %d loops\n", cls);
  return {head, next};
}

// True when a fresh block of class `cls` keeps the file within its limit; otherwise says that
// the file is full.
bool roomToAppend(Database& db, int cls) {
  if (db.fppost.size() + blockBytes(db.LISTSIZE, cls) <= MAXFILEOFFSET) return true;
  std::fprintf(db.out, "POSTINGSFILE is full: a block of %d offsets would take it past %lld bytes\n",
               db.LISTSIZE[cls], static_cast<long long>(MAXFILEOFFSET));
  return false;
}

// Takes a block of class `cls` whose free list starts at `free` (as just read): the head popped,
// or a fresh block of zeros at the end of the file when the list is empty.
POSTINGSPTR takeBlock(Database& db, int cls, FreeListHead free) {
  if (free.head != EmptyList) {
    writePostingsWord(db, headerWord(cls), free.next);
    return free.head;
  }
  const int64_t end = db.fppost.size();
  db.fppost.change(end, blockBytes(db.LISTSIZE, cls));  // bytes past the end come as zeros
  return static_cast<POSTINGSPTR>(end);
}

}  // namespace

int32_t readPostingsWord(const Database& db, int64_t offset) {
  const unsigned char* word = db.fppost.bytes(offset, 4);
  if (!word) die(-1, "POSTINGSFILE: damaged - no word at offset %lld\n", static_cast<long long>(offset));
  return io::get32(word);
}

void writePostingsWord(Database& db, int64_t offset, int32_t value) { io::put32(db.fppost.change(offset, 4), value); }

void initializePostingsFile(Database& db) {
  std::fprintf(db.out, "Initializing Postings File...\n");
  writePostingsHeader(db);
}

void writePostingsHeader(Database& db) {
  const std::vector<unsigned char> header(POSTINGSHEADERSIZE, 0xff);  // NUMCLASSES words of EmptyList
  db.fppost.writeAt(0, header.data(), header.size());
}

std::optional<POSTINGSPTR> getrec(Database& db, int64_t size) {
  int cls = sizeClass(db.LISTSIZE, size);
  FreeListHead free = freeListHead(db, cls);
  if (free.head == EmptyList && !roomToAppend(db, cls)) return std::nullopt;
  return takeBlock(db, cls, free);
}

void freerec(Database& db, POSTINGSPTR pptr, int64_t size) {
  int cls = sizeClass(db.LISTSIZE, size);
  int32_t head = readPostingsWord(db, headerWord(cls));
  writePostingsWord(db, headerWord(cls), pptr);
  writePostingsWord(db, pptr, head);
}

std::optional<POSTINGSPTR> moveBlock(Database& db, POSTINGSPTR old, int64_t oldSize) {
  const int to = sizeClass(db.LISTSIZE, oldSize + 1);
  FreeListHead target = freeListHead(db, to);
  if (target.head == EmptyList && !roomToAppend(db, to)) return std::nullopt;
  freerec(db, old, oldSize);
  // Only on a damaged file can the block just freed be the next class's head too; freerec has
  // then rewritten its link.
  if (target.head == old) target = freeListHead(db, to);
  return takeBlock(db, to, target);
}

int getcount(Database& db, int i) {
  // A chain can hold no more blocks than fit in the file; one longer than that loops.
  const int64_t maxBlocks = (db.fppost.size() - POSTINGSHEADERSIZE) / blockBytes(db.LISTSIZE, i) + 1;
  int count = 0;
  for (int32_t link = readPostingsWord(db, headerWord(i)); link != EmptyList; link = readPostingsWord(db, link)) {
    checkBlock(db, link, i);
    if (++count > maxBlocks) die(-1, "POSTINGSFILE: damaged - free chain of size class %d loops\n", i);
  }
  return count;
}

void postStats(Database& db) {
  long emptySlots = 0;
  for (int i = 0; i < 20; ++i) {
    int count = getcount(db, i);
    std::fprintf(db.out, "size:%ld ", static_cast<long>(db.LISTSIZE[i]));
    std::fprintf(db.out, " count:%d\n", count);
    emptySlots += static_cast<long>(count) * db.LISTSIZE[i];
  }
  std::fprintf(db.out, "ExtFragm: %d empty slots, 4(?) bytes each\n", static_cast<int>(emptySlots));
  std::fprintf(db.out, "growth factor:%g\n", db.GF);
}

NUMPTRS readPostingCount(Database& db, POSTINGSPTR pptr) {
  return checkedCount(db, pptr, readPostingsWord(db, pptr));
}

}  // namespace ftindex
