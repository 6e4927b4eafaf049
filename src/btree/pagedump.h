// A page as it is stored, read field by field without being checked, as far as its bytes go:
// what the page dump (command p) shows, of a damaged page as of a sound one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ftindex {

struct PageDump {
  // One entry, its fields in the order the page stores them; a field the bytes end before is
  // missing, and so is every field after it.
  struct Entry {
    std::optional<int32_t> child;    // non-leaf only
    std::optional<int32_t> keyLen;
    std::optional<std::string> key;  // up to its first NUL byte, as %s shows a key
    std::optional<int32_t> posting;  // leaf only
  };

  std::optional<unsigned char> type;
  std::optional<int32_t> pgNum;
  std::optional<int32_t> next;  // leaf only
  std::optional<int32_t> numBytes;
  std::optional<int32_t> numKeys;
  std::optional<int32_t> finalPtr;  // non-leaf only
  std::vector<Entry> entries;       // as many as NumKeys says, up to the first one cut short

  bool leaf() const;
};

// Reads the `len` bytes of a page at `bytes` as PageDump describes.
PageDump dumpPage(const unsigned char* bytes, size_t len);

}  // namespace ftindex
