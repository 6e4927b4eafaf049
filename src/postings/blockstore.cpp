#include "postings/blockstore.h"

#include <vector>

#include "common/fatal.h"
#include "io/le.h"
#include "postings/sizeclass.h"

namespace ftindex {
namespace {

int32_t readWord(Database& db, int64_t offset) {
  unsigned char b[4];
  if (db.fppost.readAt(offset, b, 4) != 4)
    die(-1, "POSTINGSFILE: damaged - no word at offset %lld\n", static_cast<long long>(offset));
  return io::get32(b);
}

void writeWord(Database& db, int64_t offset, int32_t value) {
  unsigned char b[4];
  io::put32(b, value);
  db.fppost.writeAt(offset, b, 4);
}

// Ends the run unless a block of class `cls` at `pptr` lies wholly within the file, after the
// header and on a word boundary.
void checkBlock(Database& db, int64_t pptr, int cls) {
  if (pptr < POSTINGSHEADERSIZE || (pptr - POSTINGSHEADERSIZE) % 4 != 0 ||
      pptr + blockBytes(db.LISTSIZE, cls) > io::ffsize(db.fppost))
    die(-1, "POSTINGSFILE: damaged - no block of size class %d at offset %lld\n", cls,
        static_cast<long long>(pptr));
}

int64_t headerWord(int cls) { return 4 * static_cast<int64_t>(cls); }

// The head of class `cls`'s free list, checked before anything relies on it: -1, or a block of
// that class within the file that does not link to itself.
int32_t freeListHead(Database& db, int cls) {
  int32_t head = readWord(db, headerWord(cls));
  if (head == EmptyList) return head;
  checkBlock(db, head, cls);
  if (readWord(db, head) == head) die(-1, "POSTINGSFILE: damaged - free chain of size class %d loops\n", cls);
  return head;
}

}  // namespace

void initializePostingsFile(Database& db) {
  std::fprintf(db.out, "Initializing Postings File...\n");
  writePostingsHeader(db);
}

void writePostingsHeader(Database& db) {
  std::vector<unsigned char> header(POSTINGSHEADERSIZE, 0xff);  // NUMCLASSES words of EmptyList
  db.fppost.writeAt(0, header.data(), header.size());
}

bool roomForBlock(Database& db, int64_t size) {
  int cls = sizeClass(db.LISTSIZE, size);
  if (freeListHead(db, cls) != EmptyList ||
      io::ffsize(db.fppost) + blockBytes(db.LISTSIZE, cls) <= MAXFILEOFFSET)
    return true;
  std::fprintf(db.out, "POSTINGSFILE is full: a block of %d offsets would take it past %lld bytes\n",
               db.LISTSIZE[cls], static_cast<long long>(MAXFILEOFFSET));
  return false;
}

std::optional<POSTINGSPTR> getrec(Database& db, int64_t size) {
  if (!roomForBlock(db, size)) return std::nullopt;
  int cls = sizeClass(db.LISTSIZE, size);
  int32_t head = freeListHead(db, cls);
  if (head == EmptyList) {
    int64_t end = io::ffsize(db.fppost);
    db.fppost.truncate(end + blockBytes(db.LISTSIZE, cls));  // the zero bytes of a fresh block
    return static_cast<POSTINGSPTR>(end);
  }
  writeWord(db, headerWord(cls), readWord(db, head));
  return head;
}

void freerec(Database& db, POSTINGSPTR pptr, int64_t size) {
  int cls = sizeClass(db.LISTSIZE, size);
  int32_t head = readWord(db, headerWord(cls));
  writeWord(db, headerWord(cls), pptr);
  writeWord(db, pptr, head);
}

int getcount(Database& db, int i) {
  // A chain can hold no more blocks than fit in the file; one longer than that loops.
  const int64_t maxBlocks =
      (io::ffsize(db.fppost) - POSTINGSHEADERSIZE) / blockBytes(db.LISTSIZE, i) + 1;
  int count = 0;
  for (int32_t link = readWord(db, headerWord(i)); link != EmptyList; link = readWord(db, link)) {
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
  NUMPTRS count = readWord(db, pptr);
  if (count < 0) die(-1, "POSTINGSFILE: damaged - negative count %d in the block at offset %d\n", count, pptr);
  const int cls = sizeClass(db.LISTSIZE, count);
  if (pptr + blockBytes(db.LISTSIZE, cls) > io::ffsize(db.fppost))
    die(-1, "POSTINGSFILE: damaged - count %d in the block at offset %d runs past the end of the file\n",
        count, pptr);
  checkBlock(db, pptr, cls);
  return count;
}

}  // namespace ftindex
