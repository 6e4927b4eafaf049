#include "text/textfile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "util/fatal.h"

namespace ftindex {
namespace {

// A document is copied in pieces of this size: a small one is one read and one write.
constexpr size_t kCopyChunk = 64 * 1024;

std::optional<TEXTPTR> refuseTooLarge(Database& db) {
  std::fprintf(db.out, "TEXTFILE is full: the document would take it past %lld bytes\n",
               static_cast<long long>(MAXFILEOFFSET));
  return std::nullopt;
}

// Writes a TAG and up to `size` bytes of `input` at StartNewText, the end of TEXTFILE.
void copyDocument(Database& db, const io::File& input, int64_t size, int64_t StartNewText) {
  // The TAG goes out with the first piece of the document.
  std::vector<unsigned char> chunk(std::min<int64_t>(kCopyChunk, 1 + size));
  chunk[0] = TAG;
  size_t used = 1;
  int64_t in = 0;
  int64_t out = StartNewText;
  for (;;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(chunk.size() - used, size - in));
    const size_t got = want > 0 ? input.readAt(in, chunk.data() + used, want) : 0;
    used += got;
    in += static_cast<int64_t>(got);
    if (used > 0) db.fptext.writeAt(out, chunk.data(), used);
    out += static_cast<int64_t>(used);
    used = 0;
    if (got < want || in == size) return;
  }
}

// The bytes after the one at `start`, which lies in the file, up to the next TAG or the end of the
// file.
std::string_view textAfter(const Database& db, TEXTPTR start) {
  const size_t rest = static_cast<size_t>(db.fptext.size() - start - 1);
  const unsigned char* text = db.fptext.bytes(start + 1, rest);
  const void* next = std::memchr(text, TAG, rest);
  const size_t length = next ? static_cast<const unsigned char*>(next) - text : rest;
  return std::string_view(reinterpret_cast<const char*>(text), length);
}

}  // namespace

std::optional<TEXTPTR> appendDocument(Database& db, const io::File& input, int64_t size) {
  const int64_t StartNewText = db.fptext.size();
  if (StartNewText + 1 + size > MAXFILEOFFSET) return refuseTooLarge(db);
  // A failed read or write (a full disk, a file-size limit) leaves no part of the document
  // behind: the index has not been touched yet, so text and index still agree.
  try {
    copyDocument(db, input, size, StartNewText);
  } catch (const Fatal&) {
    db.fptext.truncate(StartNewText);
    throw;
  }
  return static_cast<TEXTPTR>(StartNewText);
}

std::optional<std::string_view> documentText(const Database& db, TEXTPTR start) {
  const unsigned char* tag = db.fptext.bytes(start, 1);
  if (!tag || *tag != TAG) return std::nullopt;
  return textAfter(db, start);
}

void pr_msg(Database& db, TEXTPTR start) {
  const unsigned char* tag = db.fptext.bytes(start, 1);
  if (!tag || *tag != TAG) {
    std::fprintf(db.out, "pr_msg: WARNING -");
    std::fprintf(db.out, "document does not start with TAG at %ld\n", static_cast<long>(start));
    if (!tag) return;
  }
  const std::string_view text = textAfter(db, start);  // the first byte, TAG or not, is not printed
  std::fwrite(text.data(), 1, text.size(), db.out);
}

std::optional<std::string> firstLine(const Database& db, TEXTPTR start, size_t maxBytes) {
  std::optional<std::string_view> text = documentText(db, start);
  if (!text) return std::nullopt;
  std::string_view line = text->substr(0, std::min(maxBytes, text->find('\n')));
  return std::string(line);
}

}  // namespace ftindex
