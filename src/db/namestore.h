// DOCNAMES, beside the three files of a database: for each document, the path it was inserted
// from and what that file was like then, so that an answer can say which file it came from and a
// user can tell whether the file changed since; and the marks of the documents removed. The
// records and their bytes are db/docrecords.h's. Nothing else refers to DOCNAMES, and TEXTFILE
// offsets never move, so rebuilding the index leaves it as it is.
//
// A document without a record has no name: one inserted before the file existed, or while it
// could not be written. Records are only ever appended. A process killed while it appends one
// leaves a torn tail, which the journal's undoing cuts off before anyone reads the file again; so
// a torn tail found later is damage as well (a length changed to run past the end hides
// every record after it), or the leftover of a build without the journal. A file in the old
// format (no magic) is read as it is, but written only once converted (database.h: the
// database's open does it); a damaged one, or one with a torn tail, is not written at all: what
// is appended after the damage could not be read back, and cutting the damage off would lose the
// records after it, which a repair can still recover. A file cut inside its magic is no damage:
// the next append writes the magic whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "db/docrecords.h"
#include "util/directory.h"
#include "util/mappedfile.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

inline constexpr const char* DOCNAMESFILE = "DOCNAMES";

// What one read of DOCNAMES found, which its NameStore keeps.
struct NameScan {
  int64_t wholeEnd = 0;  // where the whole records end: the file's size unless it has a torn tail
  bool appendable = false;
  std::unordered_set<TEXTPTR> removed;
};

// DOCNAMES of an open database. Without a file (none could be opened) it holds no record.
class NameStore {
 public:
  NameStore() = default;
  // The file is read when a question first needs it (where its records end, whether it can be
  // appended to, which documents are removed), not at the open: most runs of the console ask
  // none, and reading it means checking every record. Not for use by two threads at once.
  explicit NameStore(io::MappedFile&& file) : file_(std::move(file)) {}
  // A store without a file, which is there but could not be opened for the system's `error`
  // (ELOOP for a symbolic link, EINVAL for a file that is not a regular one); a default one stands
  // for a file that is not there.
  static NameStore unopened(int error);

  io::MappedFile& file() { return file_; }
  const io::MappedFile& file() const { return file_; }

  // True when records can be appended: the file is open for writing, in the new format (or
  // empty) and not damaged.
  bool writable() const { return file_.writable() && scanned().appendable; }

  // Why no record can be appended: the file is open read-only (Condition::OpenReadOnly), damaged
  // (NamesDamaged) or could not be opened (NamesUnopened, with the system's error; none when it is
  // not there); ok when one can.
  Status whyNotWritable() const;

  // The bytes of the file, where they lie in its mapping.
  std::string_view bytes() const;

  // Append one record (after the magic, into an empty file or one cut inside its magic).
  // A write that fails is raised ("cannot write DOCNAMES: ...") after the file is cut back to
  // its whole records, so that no part of the record stays. Require a writable store.
  void appendDocument(const DocumentRecord& record);
  void appendRemoval(TEXTPTR document);

  // True when a record marks the document at `document` removed.
  bool isRemoved(TEXTPTR document) const { return scanned().removed.contains(document); }

  // Why check finds the file damaged: a damaged record (Condition::NamesRecordDamaged, at its
  // offset, with why), a last stretch that is no whole record (NamesTornTail) or a file that could
  // not be opened (NamesUnopened); ok when it is whole or missing.
  Status whyDamaged() const;

  // From now on the records are read past damage (salvageDocNames): what a rebuild told to
  // salvage reads, the stretches it could not read being salvageUnread(). Nothing is appended
  // to a store that salvages.
  void salvagePastDamage();
  bool salvaging() const { return salvaging_; }
  std::vector<UnreadBytes> salvageUnread() const;

  // Forgets what it found of the file, which the next question reads again: it was put back as
  // it was by another hand (a transaction undone).
  void reread();

 private:
  // The scan of the file, made now if none is kept. An append or a removal keeps it up to date.
  NameScan& scanned() const;
  void append(const std::string& record);

  io::MappedFile file_;
  // The NamesUnopened status of a store without a file.
  Status unopenedStatus() const;

  int unopened_ = 0;  // why a file that is there could not be opened (errno); 0 for none there
  mutable std::optional<NameScan> scan_;   // none until a question needs it
  bool salvaging_ = false;
};

// Writes `bytes`, a whole DOCNAMES, to DOCNAMES.new in directory `at` and renames it over
// DOCNAMES, so that a process killed meanwhile leaves the old file or the new one, never a part
// of it. Raises an I/O error when a step fails, DOCNAMES then as it was.
void replaceDocNames(const io::Directory& at, std::string_view bytes);

// The records of a store by document, read once for a reader that asks for many. What it hands
// out lies in the reader: valid for as long as the reader lives.
class DocumentNames {
 public:
  explicit DocumentNames(const NameStore& store);

  // The current record of the document at `document` (the last Document record for it, with the
  // title of its last Title record), or null when it has none.
  const DocumentRecord* recordOf(TEXTPTR document) const;

  // The name of the document at `document`, removed or not; nullopt when it has no record.
  std::optional<std::string_view> nameOf(TEXTPTR document) const;

  // The title its content gave the document at `document`; nullopt when it has none.
  std::optional<std::string_view> titleOf(TEXTPTR document) const;

  // True when a Removed record names `document`.
  bool removed(TEXTPTR document) const;

  // The current record of each document that has one and is not removed, ascending by document.
  std::vector<DocumentRecord> liveDocuments() const;

  // Every whole record before a torn tail or damage, in file order.
  const std::vector<StoredRecord>& records() const { return records_; }

  // The bytes after the whole records that are a torn tail.
  int64_t tornBytes() const { return read_.tornBytes; }

  // The damaged record where reading stopped, if it did: no record after it is read.
  const std::optional<RecordDamage>& damage() const { return read_.damage; }

  // True when the file is in the old format (db/docrecords.h).
  bool oldFormat() const { return oldFormat_; }

 private:
  std::vector<StoredRecord> records_;
  std::vector<DocumentRecord> byDocument_;  // ascending by document, the current record of each
  std::vector<TEXTPTR> removed_;            // ascending, each once
  RecordsRead read_;
  bool oldFormat_ = false;
};

}  // namespace ftindex
