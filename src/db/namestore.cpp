/*
 * Reads and appends the records of DOCNAMES and looks them up by document. A NameStore scans its
 * file once, when a question first needs it, and keeps the result in scan_; every append starts
 * from that scan's wholeEnd and then moves it forward, so the file is not read again. Switching to
 * salvage or calling reread() drops the scan. DocumentNames makes a separate pass over the same
 * bytes and folds the records into sorted vectors for binary search, so it does not see records
 * appended after it was built.
 */
#include "db/namestore.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "util/status.h"

namespace ftindex {

NameStore NameStore::unopened(int error) {
  NameStore store;
  store.unopened_ = error;
  return store;
}

Status NameStore::unopenedStatus() const {
  return Status::ioError(Status::Condition::NamesUnopened, Status::Facts{.file = DOCNAMESFILE, .systemError = unopened_});
}

Status NameStore::whyNotWritable() const {
  // The scan comes last because it needs an open file and checks every record; the two cheaper
  // questions are settled without it.
  if (!file_.isOpen()) return unopenedStatus();
  if (!file_.writable()) return Status::refused(Status::Condition::OpenReadOnly, Status::Facts{.file = DOCNAMESFILE});
  if (scanned().appendable) return Status();
  return Status::corrupted(Status::Condition::NamesDamaged, Status::Facts{.file = DOCNAMESFILE});
}

void NameStore::reread() { scan_.reset(); }

NameScan& NameStore::scanned() const {
  if (scan_) return *scan_;
  const std::string_view all = bytes();
  NameScan& scan = scan_.emplace();
  auto noteRemoval = [&](const StoredRecord& stored) {
    if (stored.type == RecordType::Removed) scan.removed.insert(stored.record.document);
  };
  if (salvaging_) {
    salvageDocNames(all, noteRemoval);
    return scan;  // not appendable: what follows damage can't be read back by anyone else
  }
  const RecordsRead read = decodeDocNames(all, noteRemoval);
  scan.wholeEnd = read.wholeEnd;
  // A file that ends inside its magic holds no record to lose, so its torn bytes don't forbid
  // appending: append() starts it again at offset 0.
  const bool cutInMagic = read.wholeEnd < static_cast<int64_t>(kDocRecordsMagic.size());
  scan.appendable = !isOldFormat(all) && !read.damage && (read.tornBytes == 0 || cutInMagic);
  return scan;
}

Status NameStore::whyDamaged() const {
  if (!file_.isOpen()) return unopened_ == 0 ? Status() : unopenedStatus();
  // Decoded afresh, since the kept scan holds neither the reason and offset of the damage nor the
  // count of torn bytes.
  const RecordsRead read = decodeDocNames(bytes());
  if (read.damage)
    return Status::corrupted(Status::Condition::NamesRecordDamaged,
                             Status::Facts{.file = DOCNAMESFILE, .detail = read.damage->why, .where = read.damage->offset});
  if (read.tornBytes == 0 || read.wholeEnd < static_cast<int64_t>(kDocRecordsMagic.size())) return Status();
  return Status::corrupted(Status::Condition::NamesTornTail,
                           Status::Facts{.file = DOCNAMESFILE, .where = read.wholeEnd, .number = read.tornBytes});
}

void NameStore::salvagePastDamage() {
  salvaging_ = true;
  // A scan made earlier stopped at the damage, so it would miss the removals recorded after it.
  scan_.reset();
}

std::vector<UnreadBytes> NameStore::salvageUnread() const { return salvageDocNames(bytes()); }

std::string_view NameStore::bytes() const {
  const size_t size = static_cast<size_t>(file_.size());
  return std::string_view(reinterpret_cast<const char*>(file_.bytes(0, size)), size);
}

void NameStore::appendDocument(const DocumentRecord& record) {
  // A name of exactly kMaxNameBytes is kept; one byte more and only the name is dropped, the facts
  // still being recorded.
  if (record.name.size() <= kMaxNameBytes) return append(encodeDocumentRecord(record));
  DocumentRecord unnamed = record;  // a record so long would read back as damage
  unnamed.name.clear();
  append(encodeDocumentRecord(unnamed));
}

void NameStore::appendRemoval(TEXTPTR document) {
  append(encodeRemovalRecord(document));
  // Reached only if the append did not throw, so a removal that was not written is not reported as
  // one.
  scanned().removed.insert(document);
}

void NameStore::append(const std::string& record) {
  // A file cut inside its magic (or empty) gets the whole magic back with the record.
  NameScan& scan = scanned();
  // With only the first 5 bytes of the magic in the file, end is 0: those bytes are cut off, and
  // magic and record are written together from the start.
  const int64_t end = scan.wholeEnd < static_cast<int64_t>(kDocRecordsMagic.size()) ? 0 : scan.wholeEnd;
  const std::string bytes = end == 0 ? std::string(kDocRecordsMagic) + record : record;
  if (end < file_.size()) file_.truncate(end);
  try {
    file_.writeAt(end, bytes.data(), bytes.size());
  } catch (const StatusError&) {
    // wholeEnd has not moved yet, so after this cut the scan still fits the file and a later
    // append starts at the same place.
    file_.truncate(end);
    throw;
  }
  scan.wholeEnd = end + static_cast<int64_t>(bytes.size());
}

void replaceDocNames(const io::Directory& at, std::string_view bytes) {
  const std::string fresh = std::string(DOCNAMESFILE) + ".new";
  // Whatever an earlier replacement left under the new name goes first: a link there would be
  // followed by no open of ours, but could stand in the way of one.
  at.removeEntry(fresh);
  std::optional<io::File> file = at.openEntry(fresh, io::File::Mode::CreateNew);
  if (!file) raise(io::entryFailure(Status::Action::Create, at.pathOf(fresh), errno));
  try {
    {
      io::MappedFile mapped(std::move(*file), io::MappedFile::Access::Write);
      mapped.writeAt(0, bytes.data(), bytes.size());
      mapped.sync();
    }
    if (!at.renameEntry(fresh, DOCNAMESFILE)) io::failed(Status::Action::Rename, at.pathOf(fresh) + " to " + at.pathOf(DOCNAMESFILE));
  } catch (const StatusError&) {
    at.removeEntry(fresh);
    throw;
  }
}

DocumentNames::DocumentNames(const NameStore& store) {
  const std::string_view bytes = store.bytes();
  oldFormat_ = isOldFormat(bytes);
  auto keep = [&](const StoredRecord& stored) { records_.push_back(stored); };
  if (store.salvaging())
    salvageDocNames(bytes, keep);
  else
    read_ = decodeDocNames(bytes, keep);
  // These pointers, and the views in titles, point into records_, which must not grow from here
  // on.
  std::vector<const StoredRecord*> documents;
  std::map<TEXTPTR, std::string_view> titles;  // the last Title record of each document
  for (const StoredRecord& stored : records_) {
    if (stored.type == RecordType::Removed)
      removed_.push_back(stored.record.document);
    else if (stored.type == RecordType::Title)
      titles[stored.record.document] = stored.record.title;
    else
      documents.push_back(&stored);
  }
  // Stable, so that the records of one document stay in file order and the last one is kept.
  std::ranges::stable_sort(documents, {}, [](const StoredRecord* stored) { return stored->record.document; });
  // Documents 7, 0, 12, 7 arrive sorted as 0, 7, 7, 12; the second 7 overwrites the first, leaving
  // 0, 7, 12.
  for (const StoredRecord* stored : documents) {
    if (!byDocument_.empty() && byDocument_.back().document == stored->record.document)
      byDocument_.back() = stored->record;
    else
      byDocument_.push_back(stored->record);
  }
  // Titles go on after the folding, so a later Document record without a title can't wipe one out;
  // a title whose document has no Document record is ignored.
  for (DocumentRecord& record : byDocument_)
    if (const auto title = titles.find(record.document); title != titles.end()) record.title = title->second;
  std::ranges::sort(removed_);
  removed_.erase(std::unique(removed_.begin(), removed_.end()), removed_.end());
}

const DocumentRecord* DocumentNames::recordOf(TEXTPTR document) const {
  auto found = std::ranges::lower_bound(byDocument_, document, {}, &DocumentRecord::document);
  return found == byDocument_.end() || found->document != document ? nullptr : &*found;
}

std::optional<std::string_view> DocumentNames::titleOf(TEXTPTR document) const {
  const DocumentRecord* record = recordOf(document);
  if (!record || record->title.empty()) return std::nullopt;
  return record->title;
}

std::optional<std::string_view> DocumentNames::nameOf(TEXTPTR document) const {
  const DocumentRecord* record = recordOf(document);
  // A document recorded without its name gives an empty string here, not nullopt, whereas
  // titleOf() treats an empty title as none.
  return record ? std::optional<std::string_view>(record->name) : std::nullopt;
}

bool DocumentNames::removed(TEXTPTR document) const { return std::ranges::binary_search(removed_, document); }

std::vector<DocumentRecord> DocumentNames::liveDocuments() const {
  std::vector<DocumentRecord> live;
  for (const DocumentRecord& record : byDocument_)
    if (!removed(record.document)) live.push_back(record);
  return live;
}

}  // namespace ftindex
