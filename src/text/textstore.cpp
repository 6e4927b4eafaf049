#include "text/textstore.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ftindex {
namespace {

// A document is copied in pieces of this size: a small one is one read and one write.
constexpr size_t kCopyChunk = 64 * 1024;

// Writes a TAG and `document` at StartNewText, the end of TEXTFILE.
void copyDocument(TextStore& store, std::string_view document, int64_t StartNewText) {
  // The TAG goes out with the first piece of the document, the rest straight from where it lies.
  std::vector<char> first(std::min(kCopyChunk, 1 + document.size()));
  first[0] = static_cast<char>(TAG);
  if (first.size() > 1) std::memcpy(first.data() + 1, document.data(), first.size() - 1);
  store.file().writeAt(StartNewText, first.data(), first.size());
  int64_t out = StartNewText + static_cast<int64_t>(first.size());
  for (size_t at = first.size() - 1; at < document.size(); at += kCopyChunk) {
    const size_t piece = std::min(kCopyChunk, document.size() - at);
    store.file().writeAt(out, document.data() + at, piece);
    out += static_cast<int64_t>(piece);
  }
}

}  // namespace

DocumentInput DocumentInput::read(io::File&& input, int64_t size) {
  DocumentInput document;
  if (size < static_cast<int64_t>(kCopyChunk)) {
    document.held_.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    document.held_.resize(input.readAt(0, document.held_.data(), document.held_.size()));
    return document;
  }
  document.mapped_.emplace(std::move(input), io::MappedFile::Access::Read);
  document.mappedLength_ = static_cast<size_t>(std::min(size, document.mapped_->size()));
  return document;
}

std::string_view DocumentInput::bytes() const {
  if (!mapped_) return held_;
  return std::string_view(reinterpret_cast<const char*>(mapped_->bytes(0, mappedLength_)), mappedLength_);
}

bool holdsTag(std::string_view bytes) { return bytes.find(static_cast<char>(TAG)) != std::string_view::npos; }

Status roomFor(const TextStore& store, int64_t size) {
  if (store.file().size() + 1 + size <= kMaxFileOffset) return Status();
  return Status::refused(Status::Condition::TextFull, Status::Facts{.number = kMaxFileOffset});
}

Result<TEXTPTR> appendDocument(TextStore& store, std::string_view document) {
  // Appended at the end this program left, a document would follow a hole of zeros where another
  // process cut the file.
  if (store.file().cutShort()) raise(Status::cutShort(store.file().name()));
  const int64_t StartNewText = store.file().size();
  if (Status room = roomFor(store, static_cast<int64_t>(document.size())); !room.ok()) return room;
  // A failed write (a full disk, a file-size limit) leaves no part of the document behind: the
  // index has not been touched yet, so text and index still agree.
  try {
    copyDocument(store, document, StartNewText);
  } catch (const StatusError&) {
    store.file().truncate(StartNewText);
    throw;
  }
  return static_cast<TEXTPTR>(StartNewText);
}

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

std::optional<TextAt> readTextAt(const TextStore& store, int64_t start, TextPiece& piece) {
  const int64_t size = store.file().size();
  if (start < 0 || start >= size) return std::nullopt;
  const size_t wanted = static_cast<size_t>(std::min<int64_t>(piece.size(), size - start));
  // Fewer bytes than the mapping holds: the file was cut short since, and the mapping's reader
  // meets that as it would meet it without this read.
  if (store.file().readFromFile(start, piece.data(), wanted) == wanted) {
    const char* text = piece.data() + 1;
    const char* end = piece.data() + wanted;
    const char* next = static_cast<const char*>(std::memchr(text, TAG, end - text));
    if (next || start + static_cast<int64_t>(wanted) == size)
      return TextAt{static_cast<unsigned char>(piece[0]) == TAG, std::string_view(text, (next ? next : end) - text)};
  }
  return TextAt{startsDocument(store, start), *textAfter(store, start)};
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

int64_t firstDocumentStart(const TextStore& store, const std::vector<int64_t>& starts) {
  return starts.empty() ? store.file().size() : starts.front();
}

bool isDocumentStart(const std::vector<int64_t>& starts, int64_t offset) {
  return std::binary_search(starts.begin(), starts.end(), offset);
}

}  // namespace ftindex
