// The text store: TEXTFILE holds the full text of every document, so that a search can print the
// documents that contain a word.
//
// The file is the concatenation of the documents in insertion order; each is one TAG byte (22)
// followed by the bytes of its input file exactly as read, with no length and no terminator. A
// document's TEXTPTR is the offset of its TAG; it ends just before the next TAG or at the end of
// the file. Offsets are 32-bit, so the file never grows past 2147483647 bytes. The file is read
// where it lies in its mapping (but for the short documents a printer reads by a read of its own:
// readTextAt) and grows by writes, one document at a time. Every reader of documents goes
// through this module, the one place that knows how they are delimited.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/file.h"
#include "util/mappedfile.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

class TextStore {
 public:
  TextStore() = default;
  explicit TextStore(io::MappedFile&& file) : file_(std::move(file)) {}

  io::MappedFile& file() { return file_; }
  const io::MappedFile& file() const { return file_; }
  bool writable() const { return file_.writable(); }

 private:
  io::MappedFile file_;
};

// The bytes of a file to be inserted as a document, read once, so that they can be looked at
// before anything is written and then copied without being read again: a file shorter than one
// piece of the copy (64 KB) in one read into memory, a longer one mapped read-only. The document
// is the first `size` bytes of the file (its size when it was examined), or what there is of them
// when it has shrunk since. A failed read or mapping is raised ("cannot read FILE: ...").
class DocumentInput {
 public:
  static DocumentInput read(io::File&& input, int64_t size);

  std::string_view bytes() const;

 private:
  std::string held_;                      // a short document's bytes
  std::optional<io::MappedFile> mapped_;  // or a long one's file
  size_t mappedLength_ = 0;
};

// True when `bytes` hold a TAG: stored as a document, they would read back as several.
bool holdsTag(std::string_view bytes);

// Ok when a document of `size` bytes fits in TEXTFILE; else refused ("TEXTFILE is full: ...").
Status roomFor(const TextStore& store, int64_t size);

// Appends a TAG and `document` as a new document and returns its TEXTPTR; refused as roomFor
// refuses, the file then as it was. A file that another process cut short is raised
// (Status::cutShort) before anything is written. The TAG goes out with the first piece of the
// document, and the rest in pieces of 64 KB, one write each. A write that fails on the way is
// raised after TEXTFILE is cut back to where the document began, so that no part of it stays
// behind.
Result<TEXTPTR> appendDocument(TextStore& store, std::string_view document);

// The bytes of the file from `offset` (within the file, or its end) to its end.
std::string_view bytesFrom(const TextStore& store, int64_t offset);

// The bytes after the one at `start` up to the next TAG or the end of the file; nullopt when
// `start` lies outside the file.
std::optional<std::string_view> textAfter(const TextStore& store, int64_t start);

// True when a TAG stands at `start`.
bool startsDocument(const TextStore& store, int64_t start);

// Room for the short texts that readTextAt reads into memory of the caller's.
inline constexpr size_t kTextPieceBytes = 16 * 1024;
using TextPiece = std::array<char, kTextPieceBytes>;

// What stands at an offset of TEXTFILE for a printer of documents: whether a TAG stands there,
// and the text after that byte, as textAfter gives it.
struct TextAt {
  bool tagged = false;
  std::string_view text;
};

// The byte at `start` and the text after it; nullopt when `start` lies outside the file. When
// both fit in `piece`, as most documents do, they are read into it from the file, and `text`
// lies there: one read of a few KB costs less than making the pages present in the mapping,
// which a printer touches once, and taking them down again at the end. Otherwise `text` lies in
// the mapping (where io::writeMapped can send it on). A failed read is raised ("cannot read
// TEXTFILE: ...").
std::optional<TextAt> readTextAt(const TextStore& store, int64_t start, TextPiece& piece);

// The text of the document at `start`, after its TAG; nullopt when no TAG stands there.
std::optional<std::string_view> documentText(const TextStore& store, TEXTPTR start);

// The first line of the document at `start`: its bytes after the TAG up to the first newline,
// the next TAG or the end of the file, cut at `maxBytes`. nullopt when no TAG stands at `start`.
std::optional<std::string> firstLine(const TextStore& store, TEXTPTR start, size_t maxBytes);

// The offset of every TAG of the file, ascending: where its documents start.
std::vector<int64_t> documentStarts(const TextStore& store);

// Where the first document of `starts` (as documentStarts gives them) begins: the end of the file
// when it has none. The bytes before it belong to no document.
int64_t firstDocumentStart(const TextStore& store, const std::vector<int64_t>& starts);

// True when `offset` is one of `starts` (as documentStarts gives them).
bool isDocumentStart(const std::vector<int64_t>& starts, int64_t offset);

}  // namespace ftindex
