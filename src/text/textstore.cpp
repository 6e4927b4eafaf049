#include "text/textstore.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace ftindex {
namespace {

// A document is copied in pieces of this size: a small one is one read and one write.
constexpr size_t kCopyChunk = 64 * 1024;

Status tooLarge() {
  return Status::refused(
      format("TEXTFILE is full: the document would take it past %lld bytes\n", static_cast<long long>(MAXFILEOFFSET)));
}

// Where a document's bytes come from: up to `n` of them from `offset` into `buf`, the number
// given back, fewer only at their end.
using DocumentSource = std::function<size_t(int64_t offset, unsigned char* buf, size_t n)>;

// Writes a TAG and up to `size` bytes of `source` at StartNewText, the end of TEXTFILE.
void copyDocument(TextStore& store, const DocumentSource& source, int64_t size, int64_t StartNewText) {
  // The TAG goes out with the first piece of the document.
  std::vector<unsigned char> chunk(std::min<int64_t>(kCopyChunk, 1 + size));
  chunk[0] = TAG;
  size_t used = 1;
  int64_t in = 0;
  int64_t out = StartNewText;
  for (;;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(chunk.size() - used, size - in));
    const size_t got = want > 0 ? source(in, chunk.data() + used, want) : 0;
    used += got;
    in += static_cast<int64_t>(got);
    if (used > 0) store.file().writeAt(out, chunk.data(), used);
    out += static_cast<int64_t>(used);
    used = 0;
    if (got < want || in == size) return;
  }
}

Result<TEXTPTR> storeDocument(TextStore& store, const DocumentSource& source, int64_t size) {
  const int64_t StartNewText = store.file().size();
  if (StartNewText + 1 + size > MAXFILEOFFSET) return tooLarge();
  // A failed read or write (a full disk, a file-size limit) leaves no part of the document
  // behind: the index has not been touched yet, so text and index still agree.
  try {
    copyDocument(store, source, size, StartNewText);
  } catch (const StatusError&) {
    store.file().truncate(StartNewText);
    throw;
  }
  return static_cast<TEXTPTR>(StartNewText);
}

}  // namespace

Result<TEXTPTR> appendDocument(TextStore& store, const io::File& input, int64_t size) {
  return storeDocument(
      store, [&](int64_t offset, unsigned char* buf, size_t n) { return input.readAt(offset, buf, n); }, size);
}

Result<TEXTPTR> appendDocument(TextStore& store, std::string_view text) {
  // Copied in the pieces a file's bytes are copied in, so that it is written as a file would be.
  const DocumentSource source = [&](int64_t offset, unsigned char* buf, size_t n) {
    return text.copy(reinterpret_cast<char*>(buf), n, static_cast<size_t>(offset));
  };
  return storeDocument(store, source, static_cast<int64_t>(text.size()));
}

bool holdsTag(std::string_view bytes) { return bytes.find(static_cast<char>(TAG)) != std::string_view::npos; }

std::string_view bytesFrom(const TextStore& store, int64_t offset) {
  const size_t rest = static_cast<size_t>(store.file().size() - offset);
  return std::string_view(reinterpret_cast<const char*>(store.file().bytes(offset, rest)), rest);
}

std::optional<std::string_view> textAfter(const TextStore& store, int64_t start) {
  if (!store.file().bytes(start, 1)) return std::nullopt;
  const size_t rest = static_cast<size_t>(store.file().size() - start - 1);
  const unsigned char* text = store.file().bytes(start + 1, rest);
  const void* next = std::memchr(text, TAG, rest);
  const size_t length = next ? static_cast<const unsigned char*>(next) - text : rest;
  return std::string_view(reinterpret_cast<const char*>(text), length);
}

bool startsDocument(const TextStore& store, int64_t start) {
  const unsigned char* byte = store.file().bytes(start, 1);
  return byte && *byte == TAG;
}

std::optional<std::string_view> documentText(const TextStore& store, TEXTPTR start) {
  if (!startsDocument(store, start)) return std::nullopt;
  return textAfter(store, start);
}

std::optional<std::string> firstLine(const TextStore& store, TEXTPTR start, size_t maxBytes) {
  std::optional<std::string_view> text = documentText(store, start);
  if (!text) return std::nullopt;
  return std::string(text->substr(0, std::min(maxBytes, text->find('\n'))));
}

std::vector<int64_t> documentStarts(const TextStore& store) {
  std::vector<int64_t> starts;
  const unsigned char* bytes = store.file().bytes(0, store.file().size());
  const unsigned char* end = bytes + store.file().size();
  for (const unsigned char* at = bytes; (at = static_cast<const unsigned char*>(std::memchr(at, TAG, end - at))); ++at)
    starts.push_back(at - bytes);
  return starts;
}

bool isDocumentStart(const std::vector<int64_t>& starts, int64_t offset) {
  return std::binary_search(starts.begin(), starts.end(), offset);
}

}  // namespace ftindex
