// Fuzz target: the reader of a manual page's troff source (manPageText) and its test
// (looksLikeManPage) on arbitrary bytes.
//
// Properties: the reading ends; the text holds no control byte but the line end (no TAG byte),
// and is valid UTF-8 when the source is; the title is one line of the text's words; a page
// that includes another shows no text of its own and looks like a manual page.
#include <cstdint>
#include <string>
#include <string_view>

#include "extract/manpage.h"
#include "fuzzing.h"

namespace ftindex {
namespace {

bool validUtf8(std::string_view s) {
  for (size_t at = 0; at < s.size();) {
    const auto lead = static_cast<unsigned char>(s[at]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || at + length > s.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(s[at + k]) & 0xC0) != 0x80) return false;
    at += length;
  }
  return true;
}

bool hasControlBytes(std::string_view s) {
  for (const char c : s)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) return true;
  return false;
}

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const ManPageText page = manPageText(source);
  fuzzing::require(!hasControlBytes(page.text), "the text holds no control byte but line ends");
  fuzzing::require(page.title.find('\n') == std::string::npos && !hasControlBytes(page.title),
                   "the title is one line");
  if (validUtf8(source)) {
    fuzzing::require(validUtf8(page.text), "UTF-8 in gives UTF-8 out");
    fuzzing::require(validUtf8(page.title), "the title is UTF-8");
  }
  if (!page.includes.empty()) {
    fuzzing::require(page.text.empty(), "a link page shows no text of its own");
    fuzzing::require(looksLikeManPage(source), "a link page looks like a manual page");
  }
  return 0;
}
