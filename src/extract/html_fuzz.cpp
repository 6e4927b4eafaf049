// Fuzz target: the text of arbitrary bytes read as HTML (htmlText), and whether they look like it.
//
// Properties: the text and the title are valid UTF-8 and hold no TAG byte (22); the title, and
// the text of a document without a "pre" anywhere (no element keeps its white space), neither
// begin nor end with white space nor hold two white bytes in a row, and the title holds no line
// break or tab; whether the bytes look like HTML depends on their first bytes alone.
#include <cstdint>
#include <string>
#include <string_view>

#include "extract/html.h"
#include "fuzzing.h"
#include "util/utf8.h"

namespace ftindex {
namespace {

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool isCollapsed(std::string_view s) {
  if (s.empty()) return true;
  if (isWhite(s.front()) || isWhite(s.back())) return false;
  for (size_t i = 1; i < s.size(); ++i)
    if (isWhite(s[i - 1]) && isWhite(s[i])) return false;
  return true;
}

bool mentionsPre(std::string_view bytes) {
  std::string lowered(bytes);
  for (char& c : lowered) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  for (const char* name : {"pre", "listing", "plaintext", "textarea", "xmp"})
    if (lowered.find(name) != std::string::npos) return true;
  return false;
}

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const HtmlText got = htmlText(bytes);
  for (const std::string* s : {&got.text, &got.title}) {
    fuzzing::require(isValidUtf8(*s), "the text and the title are UTF-8");
    fuzzing::require(s->find('\x16') == std::string::npos, "no TAG byte");
  }
  fuzzing::require(isCollapsed(got.title), "the title's white space is collapsed");
  fuzzing::require(got.title.find_first_of("\t\n") == std::string::npos, "the title is one line");
  if (!mentionsPre(bytes)) fuzzing::require(isCollapsed(got.text), "white space outside pre is collapsed");
  const bool html = looksLikeHtml(bytes);
  fuzzing::require(looksLikeHtml(bytes.substr(0, 3 + 2 * kHtmlSniffWindow)) == html,
                   "looking like HTML depends on the first bytes alone");
  return 0;
}
