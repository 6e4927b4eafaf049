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
  std::optional<POSTINGSPTR> pptr = getrec(db, 1);
  if (!pptr) return std::nullopt;
  unsigned char block[8];
  io::put32(block, 1);
  io::put32(block + 4, TextOffset);
  db.fppost.writeAt(*pptr, block, sizeof block);
  return pptr;
}

bool UpdatePostingsFile(Database& db, POSTINGSPTR* pPostOffset, TEXTPTR NewTextOffset) {
  NUMPTRS NumTextOffsets = readPostingCount(db, *pPostOffset);
  unsigned char word[4];
  io::put32(word, NewTextOffset);
  if (!isfull(db.LISTSIZE, NumTextOffsets)) {
    db.fppost.writeAt(*pPostOffset + 4 + 4 * static_cast<int64_t>(NumTextOffsets), word, 4);
    io::put32(word, NumTextOffsets + 1);
    db.fppost.writeAt(*pPostOffset, word, 4);
    return true;
  }
  if (!roomForBlock(db, static_cast<int64_t>(NumTextOffsets) + 1)) return false;
  // The moved list: the new count, the old offsets in their order, then the new one.
  std::vector<unsigned char> block;
  readWords(db, *pPostOffset, block, 1 + static_cast<int64_t>(NumTextOffsets));
  io::put32(block.data(), NumTextOffsets + 1);
  block.insert(block.end(), word, word + 4);
  freerec(db, *pPostOffset, NumTextOffsets);
  *pPostOffset = *getrec(db, static_cast<int64_t>(NumTextOffsets) + 1);
  db.fppost.writeAt(*pPostOffset, block.data(), block.size());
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
