#include "postings/postinglist.h"

#include <algorithm>
#include <vector>

#include "io/le.h"
#include "postings/blockstore.h"
#include "postings/sizeclass.h"
#include "text/textfile.h"

namespace ftindex {
namespace {

// Reads `n` words starting at `offset` into `words`. The block was checked to lie in the file.
void readWords(Database& db, int64_t offset, std::vector<unsigned char>& words, int64_t n) {
  words.resize(4 * n);
  db.fppost.readAt(offset, words.data(), words.size());
}

}  // namespace

std::optional<POSTINGSPTR> CreatePosting(Database& db, TEXTPTR TextOffset) {
  unsigned char block[8];
  io::put32(block, 1);
  io::put32(block + 4, TextOffset);
  return getrecHolding(db, 1, block);
}

bool UpdatePostingsFile(Database& db, POSTINGSPTR* pPostOffset, TEXTPTR NewTextOffset) {
  // A list of up to kWindow / 4 - 1 offsets comes whole with its count in one read, and is then
  // written back whole, with the new count and offset, in one write; a moved one comes along.
  constexpr size_t kWindow = 2048;
  unsigned char window[kWindow + 4];
  size_t got;
  const NUMPTRS NumTextOffsets = readPostingBlock(db, *pPostOffset, std::span(window, kWindow), &got);
  const size_t listBytes = 4 * (1 + static_cast<size_t>(NumTextOffsets));
  const bool whole = got >= listBytes;
  if (!isfull(db.LISTSIZE, NumTextOffsets)) {
    if (db.tuning.combineWrites && whole) {
      io::put32(window, NumTextOffsets + 1);
      io::put32(window + listBytes, NewTextOffset);
      db.fppost.writeAt(*pPostOffset, window, listBytes + 4);
      return true;
    }
    unsigned char word[4];
    io::put32(word, NewTextOffset);
    db.fppost.writeAt(*pPostOffset + static_cast<int64_t>(listBytes), word, 4);
    io::put32(word, NumTextOffsets + 1);
    db.fppost.writeAt(*pPostOffset, word, 4);
    return true;
  }
  // The moved list: the new count, the old offsets in their order, then the new one.
  std::vector<unsigned char> large;
  unsigned char* block = window;
  if (!whole) {
    readWords(db, *pPostOffset, large, 1 + static_cast<int64_t>(NumTextOffsets));
    large.resize(listBytes + 4);
    block = large.data();
  }
  io::put32(block, NumTextOffsets + 1);
  io::put32(block + listBytes, NewTextOffset);
  std::optional<POSTINGSPTR> moved = moveBlock(db, *pPostOffset, NumTextOffsets, std::span(block, listBytes + 4));
  if (!moved) return false;
  *pPostOffset = *moved;
  return true;
}

void getpostings(Database& db, POSTINGSPTR pptr) {
  NUMPTRS count = readPostingCount(db, pptr);
  // Read the list in slices so that a long list costs a few reads and bounded memory.
  constexpr int64_t kSlice = 4096;
  std::vector<unsigned char> slice;
  for (int64_t first = 0; first < count; first += kSlice) {
    int64_t n = std::min<int64_t>(kSlice, count - first);
    readWords(db, pptr + 4 + 4 * first, slice, n);
    for (int64_t k = 0; k < n; ++k) {
      std::fprintf(db.out, "-------document #%d-----\n", static_cast<int>(first + k + 1));
      pr_msg(db, io::get32(slice.data() + 4 * k));
    }
  }
  std::fprintf(db.out, "\n");
}

std::vector<TEXTPTR> readPostings(Database& db, POSTINGSPTR pptr) {
  NUMPTRS count = readPostingCount(db, pptr);
  std::vector<unsigned char> words;
  readWords(db, pptr + 4, words, count);
  std::vector<TEXTPTR> offsets(count);
  for (NUMPTRS k = 0; k < count; ++k) offsets[k] = io::get32(words.data() + 4 * static_cast<size_t>(k));
  return offsets;
}

}  // namespace ftindex
