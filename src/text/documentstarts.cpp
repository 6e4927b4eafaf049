/*
 * Lists the offsets of the TAG bytes by repeated memchr over the mapped text, and looks an offset
 * up by binary search, which works because the scan collects them in ascending order.
 */
#include "text/documentstarts.h"

#include <algorithm>
#include <cstring>

#include "util/def.h"

namespace ftindex {

std::vector<int64_t> documentStarts(const io::MappedFile& text) {
  std::vector<int64_t> starts;
  const unsigned char* bytes = text.bytes(0, text.size());
  const unsigned char* end = bytes + text.size();
  for (const unsigned char* at = bytes; (at = static_cast<const unsigned char*>(std::memchr(at, TAG, end - at)));
       ++at)
    starts.push_back(at - bytes);
  return starts;
}

bool isDocumentStart(const std::vector<int64_t>& starts, int64_t offset) {
  return std::binary_search(starts.begin(), starts.end(), offset);
}

}  // namespace ftindex
