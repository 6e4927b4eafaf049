#include "postings/blockstore.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "common/commandscope.h"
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

// `count`, read as the count word of a block in use at `pptr`, checked: not negative, and the
// block of the class that holds it lies within the file.
NUMPTRS checkedCount(Database& db, POSTINGSPTR pptr, NUMPTRS count) {
  if (count < 0) die(-1, "POSTINGSFILE: damaged - negative count %d in the block at offset %d\n", count, pptr);
  const int cls = sizeClass(db.LISTSIZE, count);
  if (pptr + blockBytes(db.LISTSIZE, cls) > io::ffsize(db.fppost))
    die(-1, "POSTINGSFILE: damaged - count %d in the block at offset %d runs past the end of the file\n",
        count, pptr);
  checkBlock(db, pptr, cls);
  return count;
}

int64_t headerWord(int cls) { return 4 * static_cast<int64_t>(cls); }

// The free-list heads go through these two, so that a command reads the header at most once: it
// keeps the heads it has read or written (written through) until it ends.
bool keepHeader(const Database& db) { return inCommand(db) && db.tuning.keepPostingsHeader; }

// Keeps every head, read with one system call: a command that needs one head mostly needs
// several. A header cut short is left to readWord, so that its message names the missing word.
bool loadHeader(Database& db) {
  unsigned char header[POSTINGSHEADERSIZE];
  if (db.fppost.readAt(0, header, sizeof header) != sizeof header) return false;
  for (int cls = 0; cls < NUMCLASSES; ++cls) db.cache.postingsHeader[cls] = io::get32(header + headerWord(cls));
  db.cache.postingsHeaderKnown.set();
  return true;
}

int32_t readHeadOf(Database& db, int cls) {
  if (keepHeader(db) && (db.cache.postingsHeaderKnown[cls] || loadHeader(db))) return db.cache.postingsHeader[cls];
  return readWord(db, headerWord(cls));
}

// Writes `n` heads from class `cls` on, side by side, in one write.
void writeHeadsOf(Database& db, int cls, const int32_t* heads, int n) {
  unsigned char b[8];
  for (int k = 0; k < n; ++k) {
    io::put32(b + 4 * k, heads[k]);
    db.cache.postingsHeaderKnown[cls + k] = false;  // until the write has succeeded
  }
  db.fppost.writeAt(headerWord(cls), b, 4 * n);
  if (!keepHeader(db)) return;
  for (int k = 0; k < n; ++k) {
    db.cache.postingsHeader[cls + k] = heads[k];
    db.cache.postingsHeaderKnown[cls + k] = true;
  }
}

void writeHeadOf(Database& db, int cls, int32_t head) { writeHeadsOf(db, cls, &head, 1); }

// The head of a free list and its link, the head after it.
struct FreeListHead {
  int32_t head;
  int32_t next;  // when head is not EmptyList
};

// The head of class `cls`'s free list, checked before anything relies on it: -1, or a block of
// that class within the file that does not link to itself.
FreeListHead freeListHead(Database& db, int cls) {
  int32_t head = readHeadOf(db, cls);
  if (head == EmptyList) return {head, EmptyList};
  checkBlock(db, head, cls);
  int32_t next = readWord(db, head);
  if (next == head) die(-1, "POSTINGSFILE: damaged - free chain of size class %d loops\n", cls);
  return {head, next};
}

// True when a fresh block of class `cls` keeps the file within its limit; otherwise says that
// the file is full.
bool roomToAppend(Database& db, int cls) {
  if (io::ffsize(db.fppost) + blockBytes(db.LISTSIZE, cls) <= MAXFILEOFFSET) return true;
  std::fprintf(db.out, "POSTINGSFILE is full: a block of %d offsets would take it past %lld bytes\n",
               db.LISTSIZE[cls], static_cast<long long>(MAXFILEOFFSET));
  return false;
}

// A fresh block of class `cls` at the end of the file, holding `content` and zeros after it. A
// small one goes out in one write; a large one is first made by extending the file, as getrec
// makes it, so that its unused tail costs no disk.
POSTINGSPTR appendBlock(Database& db, int cls, std::span<const unsigned char> content) {
  constexpr int64_t kOneWrite = 4096;
  const int64_t end = io::ffsize(db.fppost);
  const int64_t bytes = blockBytes(db.LISTSIZE, cls);
  if (db.tuning.combineWrites && bytes <= kOneWrite) {
    unsigned char block[kOneWrite];
    if (!content.empty()) std::memcpy(block, content.data(), content.size());  // an empty span may be null
    std::memset(block + content.size(), 0, bytes - content.size());
    db.fppost.writeAt(end, block, bytes);
  } else {
    db.fppost.truncate(end + bytes);
    if (!content.empty()) db.fppost.writeAt(end, content.data(), content.size());
  }
  return static_cast<POSTINGSPTR>(end);
}

// Takes a block of class `cls` whose free list starts at `free` (as just read) and writes
// `content` at its start: the head popped, or a fresh block when the list is empty.
POSTINGSPTR takeBlock(Database& db, int cls, FreeListHead free, std::span<const unsigned char> content) {
  if (free.head == EmptyList) return appendBlock(db, cls, content);
  writeHeadOf(db, cls, free.next);
  if (!content.empty()) db.fppost.writeAt(free.head, content.data(), content.size());
  return free.head;
}

}  // namespace

void initializePostingsFile(Database& db) {
  std::fprintf(db.out, "Initializing Postings File...\n");
  writePostingsHeader(db);
}

void writePostingsHeader(Database& db) {
  std::vector<unsigned char> header(POSTINGSHEADERSIZE, 0xff);  // NUMCLASSES words of EmptyList
  db.cache.postingsHeaderKnown.reset();
  db.fppost.writeAt(0, header.data(), header.size());
}

bool roomForBlock(Database& db, int64_t size) {
  int cls = sizeClass(db.LISTSIZE, size);
  return freeListHead(db, cls).head != EmptyList || roomToAppend(db, cls);
}

std::optional<POSTINGSPTR> getrec(Database& db, int64_t size) {
  return getrecHolding(db, size, {});
}

std::optional<POSTINGSPTR> getrecHolding(Database& db, int64_t size, std::span<const unsigned char> content) {
  int cls = sizeClass(db.LISTSIZE, size);
  FreeListHead free = freeListHead(db, cls);
  if (free.head == EmptyList && !roomToAppend(db, cls)) return std::nullopt;
  return takeBlock(db, cls, free, content);
}

void freerec(Database& db, POSTINGSPTR pptr, int64_t size) {
  int cls = sizeClass(db.LISTSIZE, size);
  int32_t head = readHeadOf(db, cls);
  writeHeadOf(db, cls, pptr);
  writeWord(db, pptr, head);
}

std::optional<POSTINGSPTR> moveBlock(Database& db, POSTINGSPTR old, int64_t oldSize,
                                     std::span<const unsigned char> content) {
  const int from = sizeClass(db.LISTSIZE, oldSize);
  const int to = sizeClass(db.LISTSIZE, oldSize + 1);
  FreeListHead target = freeListHead(db, to);
  if (target.head == EmptyList && !roomToAppend(db, to)) return std::nullopt;
  if (db.tuning.combineWrites && target.head != EmptyList && target.head != old && to == from + 1) {
    // freerec and the pop of the next class write two neighbouring heads: one write for both.
    const int32_t heads[2] = {old, target.next};
    const int32_t oldHead = readHeadOf(db, from);
    writeHeadsOf(db, from, heads, 2);
    writeWord(db, old, oldHead);
    db.fppost.writeAt(target.head, content.data(), content.size());
    return target.head;
  }
  freerec(db, old, oldSize);
  // Only on a damaged file can the block just freed be the next class's head too; freerec has
  // then rewritten its link.
  if (target.head == old) target = freeListHead(db, to);
  return takeBlock(db, to, target, content);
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

NUMPTRS readPostingCount(Database& db, POSTINGSPTR pptr) { return checkedCount(db, pptr, readWord(db, pptr)); }

NUMPTRS readPostingBlock(Database& db, POSTINGSPTR pptr, std::span<unsigned char> bytes, size_t* got) {
  const int64_t inFile = io::ffsize(db.fppost) - pptr;
  *got = db.fppost.readAt(pptr, bytes.data(), std::clamp<int64_t>(inFile, 0, static_cast<int64_t>(bytes.size())));
  if (*got < 4) die(-1, "POSTINGSFILE: damaged - no word at offset %lld\n", static_cast<long long>(pptr));
  return checkedCount(db, pptr, io::get32(bytes.data()));
}
}  // namespace ftindex
