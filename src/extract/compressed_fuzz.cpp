// Fuzz target: the expansion of compressed documents (expand, expandedHead) on arbitrary bytes,
// read in whatever form their first bytes name, under small limits.
//
// Properties: a file is expanded or refused, never more than its limits allow, whatever it holds;
// a refusal is one of the expansion's own conditions and names the document; the head of a
// content is a prefix of what expand gives when it gives anything, and never longer than asked.
#include <cstdint>
#include <string>
#include <string_view>

#include "extract/compressed.h"
#include "fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Compression form = compressionOf(bytes);
  if (form == Compression::None) return 0;
  // Small limits, so that a stream that expands far is stopped soon and its refusal is met.
  const ExpansionLimits limits{.ratio = 20, .most = 1 << 20};
  const Result<std::string> content = expand(bytes, form, "doc", limits);
  if (content.ok()) {
    fuzzing::require(static_cast<int64_t>(content->size()) <= expansionLimit(static_cast<int64_t>(size), limits),
                     "a content is within its limits");
  } else {
    fuzzing::require(content.status().facts().name == "doc", "a refusal names the document");
  }
  const std::string head = expandedHead(bytes, form, 4096);
  fuzzing::require(head.size() <= 4096, "a head is no longer than asked");
  if (content.ok()) fuzzing::require(content->starts_with(head), "a head begins the content");
  return 0;
}
