// The names of the documents: DOCNAMES, beside the three files of a database, records the path
// each document was inserted from, so that an answer can say which file it came from.
//
// The file is a sequence of records, appended one per document as it is inserted:
//
//   offset size
//    0     4    the document's TEXTPTR, 32-bit little-endian
//    4     4    the length N of its name, 32-bit little-endian, unsigned
//    8     N    the name: the path as opened, made absolute (util/path.h); any bytes at all
//
// so the documents ascend through the file. A document without a record has no name: one
// inserted before the file existed, or while it could not be written. Nothing else refers to
// DOCNAMES, and TEXTFILE offsets never move, so rebuilding the index leaves it as it is.
//
// A process killed while it writes a record can leave a torn tail: bytes at the end that are not
// a whole record. Readers stop at the first record that would run past the end of the file, and
// the next record written cuts the tail off first. A damaged length is met the same way: nothing
// is ever read, or allocated, past the end of the file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/mappedfile.h"
#include "util/types.h"

namespace ftindex {

inline constexpr const char* DOCNAMESFILE = "DOCNAMES";
inline constexpr size_t NAMEHEADERSIZE = 8;  // a record's TEXTPTR and length

// One record: a document and its name, where the name lies in the bytes decoded.
struct DocName {
  TEXTPTR document;
  std::string_view name;

  bool operator==(const DocName&) const = default;
};

// The bytes of the record naming `document` `name`.
std::string encodeDocName(TEXTPTR document, std::string_view name);

// Hands each whole record of `bytes`, from the start and in file order, to `visit`; returns the
// offset where the whole records end: bytes.size() unless there is a torn tail.
size_t decodeDocNames(std::string_view bytes, const std::function<void(const DocName&)>& visit = {});

// DOCNAMES of an open database. Without a file (none could be opened) it holds no name.
class NameStore {
 public:
  NameStore() = default;
  explicit NameStore(io::MappedFile&& file) : file_(std::move(file)) {}

  io::MappedFile& file() { return file_; }
  const io::MappedFile& file() const { return file_; }
  bool writable() const { return file_.writable(); }

  // The bytes of the file, where they lie in its mapping.
  std::string_view bytes() const;

  // Where the whole records end; the file's size unless it has a torn tail.
  int64_t wholeEnd();

  // Appends the record naming `document`, after cutting off a torn tail. A write that fails is
  // raised after the file is cut back to its whole records, so that no part of the record stays.
  // Requires a writable store.
  void append(TEXTPTR document, std::string_view name);

  // Forgets what it found of the file, which was put back as it was by another hand (a unit
  // undone).
  void reread() { wholeEnd_.reset(); }

 private:
  io::MappedFile file_;
  std::optional<int64_t> wholeEnd_;  // found when first asked
};

// The names of a store by document, read once for a reader that asks for many.
class DocumentNames {
 public:
  explicit DocumentNames(const NameStore& store);

  // The name of the document at `document`; where records repeat a document, the last one's.
  std::optional<std::string_view> nameOf(TEXTPTR document) const;

  // Every whole record, in file order.
  const std::vector<DocName>& records() const { return records_; }

  // The bytes after the whole records: a torn tail.
  int64_t tornBytes() const { return tornBytes_; }

 private:
  std::vector<DocName> records_;
  std::vector<DocName> byDocument_;  // ascending by document, one record each
  int64_t tornBytes_ = 0;
};

}  // namespace ftindex
