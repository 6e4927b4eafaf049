/*
 * Turns document records into the bytes of DOCNAMES and back, as pure functions over strings that
 * open no file. Encoding goes through one framing function, which puts a checksum, a length and a
 * type before each payload. Decoding walks the bytes from front to back, hands whole records to a
 * visitor, and stops at the first damage or torn tail, telling the two apart. Salvage resumes
 * after such a stop by looking for the next record that checks out, and conversion reads the
 * older, checksum-free layout and encodes it anew.
 */
#include "db/docrecords.h"

#include <cassert>

#include "util/crc32c.h"
#include "util/le.h"

namespace ftindex {
namespace {

const unsigned char* bytesAt(std::string_view bytes, size_t at) {
  return reinterpret_cast<const unsigned char*>(bytes.data() + at);
}

// A record of `type` and `payload`: the header, then the payload.
std::string framed(RecordType type, const std::string& payload) {
  assert(payload.size() <= UINT32_MAX);
  std::string record(kNameRecordHeaderSize, '\0');
  // The type goes in before the checksum is taken, because the checksum covers everything from
  // byte 8 on: the type and the payload. The length at byte 4 lies outside it, which is why
  // readers bound the length before they use it.
  record[8] = static_cast<char>(type);
  record += payload;
  unsigned char* header = reinterpret_cast<unsigned char*>(record.data());
  io::put32(header + 4, static_cast<int32_t>(static_cast<uint32_t>(payload.size())));
  io::put32(header, static_cast<int32_t>(crc32c(record.data() + 8, record.size() - 8)));
  return record;
}

std::string textptrBytes(TEXTPTR document) {
  std::string bytes(4, '\0');
  io::put32(reinterpret_cast<unsigned char*>(bytes.data()), document);
  return bytes;
}

// Why a record of `type` can't have a payload of `length` bytes; empty when it can.
const char* wrongShape(unsigned type, size_t length) {
  // The type is switched on as the raw byte read from the file, so a value that is no RecordType
  // reaches the default and is reported rather than cast.
  switch (type) {
    case static_cast<unsigned>(RecordType::Document):
      if (length < kDocumentFactsSize) return "a Document record shorter than its facts";
      return length > kDocumentFactsSize + kMaxNameBytes ? "a Document record longer than any name" : "";
    case static_cast<unsigned>(RecordType::Removed):
      return length != kRemovedPayloadSize ? "a Removed record of another length than 4" : "";
    case static_cast<unsigned>(RecordType::Title):
      if (length < kRemovedPayloadSize) return "a Title record shorter than its offset";
      return length > kRemovedPayloadSize + kMaxTitleBytes ? "a Title record longer than any title" : "";
    default: return "a record of an unknown type";
  }
}

// Reading stopped by damage at `at`: the records before it are all that can be read.
RecordsRead damagedAt(size_t at, const char* why) {
  return RecordsRead{static_cast<int64_t>(at), 0, RecordDamage{static_cast<int64_t>(at), why}};
}

// The payload must have passed wrongShape for this type, since nothing here checks its length
// before reading. The offsets mirror those in encodeDocumentRecord: the document at 0, then five
// 8-byte facts from 4 to 43, then the name.
StoredRecord decodePayload(int64_t offset, RecordType type, std::string_view payload) {
  StoredRecord stored{offset, type, {}};
  const unsigned char* p = bytesAt(payload, 0);
  stored.record.document = io::get32(p);
  if (type == RecordType::Removed) return stored;
  if (type == RecordType::Title) {
    stored.record.title = payload.substr(kRemovedPayloadSize);
    return stored;
  }
  DocumentFacts& facts = stored.record.facts;
  facts.size = static_cast<int64_t>(io::get64(p + 4));
  facts.mtimeNs = static_cast<int64_t>(io::get64(p + 12));
  facts.inode = io::get64(p + 20);
  facts.device = io::get64(p + 28);
  facts.hash = io::get64(p + 36);
  stored.record.name = payload.substr(kDocumentFactsSize);
  return stored;
}

// Visits the whole records from `at`, which must not exceed the size of `bytes`, or the unsigned
// subtraction in the loop condition wraps.
RecordsRead decodeRecords(std::string_view bytes, const std::function<void(const StoredRecord&)>& visit,
                          size_t at = kDocRecordsMagic.size()) {
  while (bytes.size() - at >= kNameRecordHeaderSize) {
    const unsigned char* header = bytesAt(bytes, at);
    // Going through uint32_t keeps a length with its top bit set from being sign-extended:
    // 0xFFFFFFFF becomes 4294967295, not the largest size_t.
    const size_t length = static_cast<uint32_t>(io::get32(header + 4));
    const unsigned type = header[8];
    // The shape is judged before the length is compared with what is left, so an impossible length
    // counts as damage and not as a torn tail.
    if (const char* why = wrongShape(type, length); *why) return damagedAt(at, why);
    if (length > bytes.size() - at - kNameRecordHeaderSize) break;  // runs past the end: a torn tail
    if (crc32c(header + 8, 1 + length) != static_cast<uint32_t>(io::get32(header)))
      return damagedAt(at, "its checksum does not match");
    if (visit)
      visit(decodePayload(static_cast<int64_t>(at), static_cast<RecordType>(type),
                          bytes.substr(at + kNameRecordHeaderSize, length)));
    at += kNameRecordHeaderSize + length;
  }
  return RecordsRead{static_cast<int64_t>(at), static_cast<int64_t>(bytes.size() - at), std::nullopt};
}

// The old format: TEXTPTR, name length, name, repeated.
RecordsRead decodeOldRecords(std::string_view bytes, const std::function<void(const StoredRecord&)>& visit) {
  size_t at = 0;
  while (bytes.size() - at >= kOldNameHeaderSize) {
    const unsigned char* header = bytesAt(bytes, at);
    const size_t length = static_cast<uint32_t>(io::get32(header + 4));
    // This format has no checksum, so an impossible name length is the only damage that can be
    // noticed.
    if (length > kMaxNameBytes) return damagedAt(at, "a record whose name is longer than any name");
    if (length > bytes.size() - at - kOldNameHeaderSize) break;  // runs past the end: a torn tail
    if (visit) {
      StoredRecord stored{static_cast<int64_t>(at), RecordType::Document, {}};
      stored.record.document = io::get32(header);
      stored.record.name = bytes.substr(at + kOldNameHeaderSize, length);
      visit(stored);
    }
    at += kOldNameHeaderSize + length;
  }
  return RecordsRead{static_cast<int64_t>(at), static_cast<int64_t>(bytes.size() - at), std::nullopt};
}

// True when a whole record of a known type and a possible length starts at `at` and its checksum
// holds.
bool recordAt(std::string_view bytes, size_t at) {
  if (bytes.size() - at < kNameRecordHeaderSize) return false;
  const unsigned char* header = bytesAt(bytes, at);
  const size_t length = static_cast<uint32_t>(io::get32(header + 4));
  return *wrongShape(header[8], length) == '\0' && length <= bytes.size() - at - kNameRecordHeaderSize &&
         crc32c(header + 8, 1 + length) == static_cast<uint32_t>(io::get32(header));
}

}  // namespace

// Visits every record that can still be read and returns the stretches between them, in file
// order. With damage at 40 and the next whole record at 61, the result holds {40, 21} and reading
// goes on from 61.
std::vector<UnreadBytes> salvageDocNames(std::string_view bytes, const std::function<void(const StoredRecord&)>& visit) {
  std::vector<UnreadBytes> unread;
  if (isOldFormat(bytes)) {
    // Without checksums there is no way to recognise a later record, so everything after the stop
    // is one unread stretch.
    const RecordsRead read = decodeOldRecords(bytes, visit);
    if (read.wholeEnd < static_cast<int64_t>(bytes.size()))
      unread.push_back({read.wholeEnd, static_cast<int64_t>(bytes.size()) - read.wholeEnd});
    return unread;
  }
  size_t at = kDocRecordsMagic.size();
  while (at < bytes.size()) {
    const RecordsRead read = decodeRecords(bytes, visit, at);
    const size_t stopped = static_cast<size_t>(read.wholeEnd);
    if (stopped >= bytes.size()) break;
    // The search also runs after an apparent torn tail, because a damaged length can seem to run
    // past the end while whole records still follow. Starting one byte on guarantees progress.
    size_t next = stopped + 1;
    while (next < bytes.size() && !recordAt(bytes, next)) ++next;
    unread.push_back({static_cast<int64_t>(stopped), static_cast<int64_t>(next - stopped)});
    at = next;
  }
  return unread;
}

// The result is two records when there is a title: the Document record, which carries no title,
// and a Title record after it. The name is not cut here, and one over kMaxNameBytes makes a record
// that decoding refuses.
std::string encodeDocumentRecord(const DocumentRecord& record) {
  std::string payload(kDocumentFactsSize, '\0');
  unsigned char* p = reinterpret_cast<unsigned char*>(payload.data());
  io::put32(p, record.document);
  io::put64(p + 4, static_cast<uint64_t>(record.facts.size));
  io::put64(p + 12, static_cast<uint64_t>(record.facts.mtimeNs));
  io::put64(p + 20, record.facts.inode);
  io::put64(p + 28, record.facts.device);
  io::put64(p + 36, record.facts.hash);
  std::string records = framed(RecordType::Document, payload + record.name);
  if (!record.title.empty()) records += encodeTitleRecord(record.document, record.title);
  return records;
}

namespace {

// `title` cut to at most kMaxTitleBytes, never inside a UTF-8 sequence.
std::string_view titleWithinBound(std::string_view title) {
  if (title.size() <= kMaxTitleBytes) return title;
  // title[end] is the first byte dropped. While it is a continuation byte (10xxxxxx) the cut would
  // split a character, so it moves back; a three-byte character starting one byte before the bound
  // is dropped whole.
  size_t end = kMaxTitleBytes;
  while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xc0) == 0x80) --end;
  return title.substr(0, end);
}

}  // namespace

std::string encodeTitleRecord(TEXTPTR document, std::string_view title) {
  return framed(RecordType::Title, textptrBytes(document) + std::string(titleWithinBound(title)));
}

std::string encodeRemovalRecord(TEXTPTR document) { return framed(RecordType::Removed, textptrBytes(document)); }

// A file shorter than the magic is new if it is a beginning of the magic, so an empty file counts
// as new.
bool isOldFormat(std::string_view bytes) {
  return !kDocRecordsMagic.starts_with(bytes.substr(0, kDocRecordsMagic.size()));
}

RecordsRead decodeDocNames(std::string_view bytes, const std::function<void(const StoredRecord&)>& visit) {
  if (isOldFormat(bytes)) return decodeOldRecords(bytes, visit);
  // Only part of the magic is there: no record can follow, and all the bytes are a torn tail.
  if (bytes.size() < kDocRecordsMagic.size()) return RecordsRead{0, static_cast<int64_t>(bytes.size()), std::nullopt};
  return decodeRecords(bytes, visit);
}

std::string convertedDocNames(std::string_view old, const std::function<DocumentFacts(TEXTPTR)>& factsOf) {
  std::string converted(kDocRecordsMagic);
  // What decoding returns is ignored: the records before any damage or torn tail are converted,
  // and the bytes after them are left out.
  decodeOldRecords(old, [&](const StoredRecord& stored) {
    DocumentRecord record = stored.record;
    record.facts = factsOf(record.document);
    converted += encodeDocumentRecord(record);
  });
  return converted;
}

}  // namespace ftindex
