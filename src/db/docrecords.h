// The records of DOCNAMES as bytes: encoding and decoding, free of I/O (db/namestore.h keeps the
// file). DOCNAMES records, for each document, the name it was inserted under and what the file
// was like then, and marks the documents that are removed.
//
// The file starts with an 8-byte magic, then records follow, appended one at a time:
//
//   offset size
//    0     8    magic "FTDR" 01 00 00 F0
//    8     ...  records
//
// and each record is, its integers little-endian:
//
//   offset size
//    0     4    crc32c (util/crc32c.h) of the type byte and the payload
//    4     4    the length N of the payload, unsigned
//    8     1    the type: 1 Document, 2 Removed, 3 Title
//    9     N    the payload
//
// A Document payload (N >= 44):                    A Removed payload (N = 4):
//    0     4    the document's TEXTPTR               0     4    the removed document's TEXTPTR
//    4     8    the file's size in bytes
//   12     8    its modification time, ns since the epoch, signed
//   20     8    its inode
//   28     8    its device
//   36     8    the content hash of the text stored (util/contenthash.h)
//   44     N-44 the name: any bytes at all
//
// A Title payload (4 <= N <= 4 + kMaxTitleBytes): the document's TEXTPTR (4), then the title its
// content gives (an HTML page's <title>, a manual page's NAME line), written right after the
// document's Document record; the last one of a document wins.
//
// A fact that is not known is 0. A Document record for a document recorded before replaces its
// name and facts: the last one wins. A Removed record marks the document removed for good: its
// offset is never used again, so a later Document record changes its facts, not that.
//
// The magic's bytes 4..7 read as a length of 0xF0000001: a file in the old format (TEXTPTR, name
// length, name, repeated, with no magic) whose first record said so would be longer than any
// file of a database may be, so no old file that holds a whole record starts with the magic.
//
// Reading stops at the first record that is not whole: its header or its payload runs past the
// end of the file. That is a torn tail, which a write stopped half way leaves: no error, and the
// next write cuts it off. A record whose type is unknown, whose length is wrong for its type (a
// name longer than kMaxNameBytes included) or whose checksum fails is damage: reading stops there
// too, since the records after it can't be found, and the damage is reported with its offset.
// The bound on names is what tells a damaged length from a torn tail, in either format: a length
// that a flipped byte made huge would otherwise pass for a record cut short and hide every record
// after it. Nothing is read past the bytes given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/types.h"

namespace ftindex {

inline constexpr std::string_view kDocRecordsMagic{"FTDR\x01\x00\x00\xF0", 8};
inline constexpr size_t kNameRecordHeaderSize = 9;    // crc, length, type
inline constexpr size_t kDocumentFactsSize = 44;  // a Document payload before the name
inline constexpr size_t kRemovedPayloadSize = 4;         // a Removed payload
inline constexpr size_t kOldNameHeaderSize = 8;   // an old record's TEXTPTR and name length
// The longest name a record holds. A file's name is the absolute path it was opened by: the
// working directory's name and a path that open() took, each shorter than PATH_MAX (4096). A
// longer one (a deep walk's, or a text's given to the library) is not recorded: its document
// goes unnamed.
inline constexpr size_t kMaxNameBytes = 8192;
// The longest title a record holds; a longer one is cut, between characters, when it is recorded.
inline constexpr size_t kMaxTitleBytes = 1024;

// What a file was like when it was inserted; 0 where not known.
struct DocumentFacts {
  int64_t size = 0;     // in bytes
  int64_t mtimeNs = 0;  // modification time, ns since the epoch
  uint64_t inode = 0;
  uint64_t device = 0;
  uint64_t hash = 0;  // contentHash of the text stored
  bool operator==(const DocumentFacts&) const = default;
};

// A document, the name it was inserted under and its facts.
struct DocumentRecord {
  TEXTPTR document = 0;
  DocumentFacts facts;
  std::string name;
  std::string title{};  // the title its content gives; empty for none (and in a Document record as read)
  bool operator==(const DocumentRecord&) const = default;
};

enum class RecordType : uint8_t { Document = 1, Removed = 2, Title = 3 };

// One whole record as read, and where in the file it starts. A Removed record fills in only
// record.document, a Title record record.document and record.title.
struct StoredRecord {
  int64_t offset = 0;
  RecordType type = RecordType::Document;
  DocumentRecord record;
  bool operator==(const StoredRecord&) const = default;
};

// A record that can't be read, where it starts and why.
struct RecordDamage {
  int64_t offset = 0;
  std::string why;
  bool operator==(const RecordDamage&) const = default;
};

// What reading a file of records came to.
struct RecordsRead {
  int64_t wholeEnd = 0;   // where the records read end: after the magic at least, in a new file
  int64_t tornBytes = 0;  // the bytes of a torn tail after them; 0 when there is damage
  std::optional<RecordDamage> damage;  // the record where reading stopped, when it is damage
};

// The bytes of a record of each type. A Document record whose `title` is not empty is followed by
// its Title record, the title cut to kMaxTitleBytes between characters.
std::string encodeDocumentRecord(const DocumentRecord& record);
std::string encodeTitleRecord(TEXTPTR document, std::string_view title);
std::string encodeRemovalRecord(TEXTPTR document);

// Which format `bytes`, the whole of a DOCNAMES, is in. Empty, or the start of the magic (a file
// whose magic was being written), counts as the new format, holding no record yet.
bool isOldFormat(std::string_view bytes);

// Reads `bytes`, the whole of a DOCNAMES in either format, handing each whole record to `visit`
// in file order. An old file's records are Documents with no facts; having no checksum, it is
// damaged only where a name would be longer than kMaxNameBytes.
RecordsRead decodeDocNames(std::string_view bytes, const std::function<void(const StoredRecord&)>& visit = {});

// A stretch of a damaged DOCNAMES that could not be read as records.
struct UnreadBytes {
  int64_t offset = 0;
  int64_t length = 0;
  bool operator==(const UnreadBytes&) const = default;
};

// Reads `bytes` as decodeDocNames does, but on past damage: after a record that can't be read,
// the next offset at which a whole record of a known type and a possible length starts and its
// checksum holds is taken for the next record, and the bytes between are unread; a torn tail is
// unread too. The stretches unread, in file order; none for a file decodeDocNames reads whole.
// A file in the old format, which has no checksum to find a record by, is read up to its damage.
std::vector<UnreadBytes> salvageDocNames(std::string_view bytes,
                                         const std::function<void(const StoredRecord&)>& visit = {});

// The whole new file for the records of `old`, a DOCNAMES in the old format: the magic, then a
// Document record for each of its whole records, in order, with the facts `factsOf` gives for
// its document. A torn tail of `old` is left out.
std::string convertedDocNames(std::string_view old, const std::function<DocumentFacts(TEXTPTR)>& factsOf);

}  // namespace ftindex
