// Fuzz target: reading DOCNAMES (db/docrecords.h, db/namestore.h) on arbitrary bytes.
//
// The input is a whole DOCNAMES, in either format. Properties: nothing is read past the bytes;
// the records read, then the damage or the torn tail, cover the file from its start, each record
// encoding back to the bytes where it lies; the reader's live documents ascend, each its last
// record; an old file converts to a new one that reads back, undamaged, to the same names.
#include <string>
#include <vector>

#include "db/docrecords.h"
#include "db/namestore.h"
#include "fuzzing.h"

namespace ftindex {
namespace {

std::string encoded(const StoredRecord& stored) {
  switch (stored.type) {
    case RecordType::Removed: return encodeRemovalRecord(stored.record.document);
    case RecordType::Title: return encodeTitleRecord(stored.record.document, stored.record.title);
    case RecordType::Document: break;
  }
  return encodeDocumentRecord(stored.record);
}

// Reads `bytes` and checks what it gives tiles them; returns the records.
std::vector<StoredRecord> readTiling(std::string_view bytes) {
  const bool old = isOldFormat(bytes);
  std::vector<StoredRecord> records;
  const RecordsRead read = decodeDocNames(bytes, [&](const StoredRecord& stored) { records.push_back(stored); });
  int64_t at = old || bytes.size() < kDocRecordsMagic.size() ? 0 : static_cast<int64_t>(kDocRecordsMagic.size());
  for (const StoredRecord& stored : records) {
    fuzzing::require(stored.offset == at, "each record starts where the one before ends");
    const size_t size = old ? kOldNameHeaderSize + stored.record.name.size() : encoded(stored).size();
    fuzzing::require(old || bytes.substr(at, size) == encoded(stored), "a record encodes to its bytes");
    at += static_cast<int64_t>(size);
  }
  fuzzing::require(read.wholeEnd == at, "the whole records end where the last one ends");
  fuzzing::require(read.damage ? read.damage->offset == at && read.tornBytes == 0
                               : at + read.tornBytes == static_cast<int64_t>(bytes.size()),
                   "damage or a torn tail follows the records");
  return records;
}

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  // Exactly the input's bytes, on the heap, so that the sanitizer sees any read past them.
  const std::vector<char> exact(data, data + size);
  const std::string_view bytes(exact.data(), exact.size());
  const std::vector<StoredRecord> records = readTiling(bytes);

  if (isOldFormat(bytes)) {
    const std::string converted = convertedDocNames(bytes, [](TEXTPTR) { return DocumentFacts{}; });
    const std::vector<StoredRecord> again = readTiling(converted);
    fuzzing::require(again.size() == records.size(), "a converted file holds every whole record");
    for (size_t k = 0; k < again.size(); ++k)
      fuzzing::require(again[k].record == records[k].record, "a converted record keeps its document and name");
  }

  fuzzing::writeScratch(DOCNAMESFILE, bytes);
  const NameStore store(io::MappedFile(*io::File::open(fuzzing::scratchPath(DOCNAMESFILE), io::File::Mode::ReadOnly),
                                       io::MappedFile::Access::Read));
  const DocumentNames names(store);
  fuzzing::require(names.records() == records, "the reader reads what decoding gives");
  const std::vector<DocumentRecord> live = names.liveDocuments();
  for (size_t k = 0; k < live.size(); ++k) {
    fuzzing::require(k == 0 || live[k - 1].document < live[k].document, "live documents ascend, each once");
    fuzzing::require(!names.removed(live[k].document), "a live document is not removed");
    fuzzing::require(names.recordOf(live[k].document) && *names.recordOf(live[k].document) == live[k],
                     "a live document's record is its current one");
  }
  return 0;
}
