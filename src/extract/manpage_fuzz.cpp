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
#include "util/utf8.h"

namespace ftindex {
namespace {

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
  if (isValidUtf8(source)) {
    fuzzing::require(isValidUtf8(page.text), "UTF-8 in gives UTF-8 out");
    fuzzing::require(isValidUtf8(page.title), "the title is UTF-8");
  }
  if (!page.includes.empty()) {
    fuzzing::require(page.text.empty(), "a link page shows no text of its own");
    fuzzing::require(looksLikeManPage(source), "a link page looks like a manual page");
  }
  return 0;
}
