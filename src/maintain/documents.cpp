/*
 * Scans the text once for TAG bytes, giving ascending offsets that the lookup can binary-search.
 */
#include "maintain/documents.h"

#include <algorithm>

#include "common/def.h"
#include "io/bytestream.h"

namespace ftindex {

std::vector<int64_t> documentStarts(const io::File& text) {
  std::vector<int64_t> starts;
  io::ByteStream in(text, 0);
  // After get(), tell() is one past the byte, so a TAG at offset 0 is stored as 1 - 1 = 0.
  for (int c; (c = in.get()) != -1;)
    if (c == TAG) starts.push_back(in.tell() - 1);
  return starts;
}

// Needs `starts` ascending, as documentStarts returns it; an empty list gives false.
bool isDocumentStart(const std::vector<int64_t>& starts, int64_t offset) {
  return std::binary_search(starts.begin(), starts.end(), offset);
}

}  // namespace ftindex
