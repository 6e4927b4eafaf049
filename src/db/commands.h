// What the commands do to a database: adding a document (i), looking a word up (s and S), and
// indexing every document of TEXTFILE again (rebuild). The console prints what they come to.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "extract/compressed.h"
#include "extract/forms.h"
#include "text/wordfilter.h"
#include "text/wordset.h"
#include "util/file.h"
#include "util/status.h"

namespace ftindex {

// What inserting a document comes to.
struct InsertOutcome {
  Status status;                     // ok, why the document was refused, or what ended the insertion
  std::optional<TEXTPTR> document;   // where the document was stored, once it was
  int64_t words = 0;                 // distinct words entered into the tree
  std::vector<Status> refusedWords;  // each word not entered and why, in the order they came
  Compression compression = Compression::None;  // the form the file came in, when it was expanded
  DocumentForm form = DocumentForm::Plain;      // the form of its content, which was read as such
  std::string title;                            // the title its content gave, recorded with it
};

// Inserts documents into `db` one after another, as insertDocument and insertText below insert
// one: a program that inserts many keeps one, so that the set each document's words are gathered
// in keeps its memory for the next.
class DocumentInserter {
 public:
  // How a file's bytes become a document: by their form (a compressed file as its content), as
  // ftindex-tool and the library read files; or as they stand, as the console's i reads a file.
  enum class Reading { ByForm, AsBytes };

  explicit DocumentInserter(Database& db, Reading reading = Reading::ByForm) : db_(db), reading_(reading) {}

  // Read by form, only files of these forms are inserted: one of another form is refused
  // (Condition::FormNotRead) with nothing written. All of them unless told.
  void readOnly(FormSet forms) { forms_ = forms; }

  InsertOutcome insertDocument(const std::string& fname);
  InsertOutcome insertDocument(io::File input, const std::string& fname);
  InsertOutcome insertText(std::string_view text, const std::string& name);

 private:
  Database& db_;
  Reading reading_;
  FormSet forms_ = FormSet::all();
  WordSet words_;  // the words of the document being indexed
};

// Adds the file `fname` as a new document: appends it to TEXTFILE after a TAG, records it in
// DOCNAMES (its name, `fname` made absolute against the working directory, util/path.h; the open
// file's size, mtime, inode and device; the content hash of the file's bytes), then enters
// each of its distinct non-common words, lower-cased, into the tree with the document's offset, in
// the word set's order. The file is read once, before anything is written (text/textstore.h,
// DocumentInput). Refused, with nothing changed: a file that can't be opened, isn't a regular file
// or is TEXTFILE itself (cannotOpenInput); any while a file of the index is open read-only or
// DOCNAMES can't take its record (refusalBeforeChanging); one that would take TEXTFILE past its
// limit; one whose size reads 0 on a file system that does not report sizes (util/sizeless.h);
// one that holds a TAG, which would read back as several documents; and one whose words would
// take POSTINGSFILE past its limit (file() is POSTINGSFILE: a document is indexed under all its
// words or none). A file compressed with gzip, bzip2, xz, lzma or zstd, as its first bytes say
// (extract/compressed.h), is stored and indexed as its content, which is then read as a file
// holding it would be; a content past the limits of expansion or a damaged stream is refused.
// The messages are in docs/files.md and docs/reliability.md. The document goes unnamed only where
// the working directory has no name.
inline InsertOutcome insertDocument(Database& db, const std::string& fname) {
  return DocumentInserter(db).insertDocument(fname);
}

// Adds the file open as `input` as insertDocument adds the file it opens by the name `fname`:
// `fname` is the name recorded and shown in messages, but the bytes are read from `input` alone,
// whatever `fname` names by now. For a caller that opened the file in a way of its own.
inline InsertOutcome insertDocument(Database& db, io::File input, const std::string& fname) {
  return DocumentInserter(db).insertDocument(std::move(input), fname);
}

// The refusals that come before a change to the index or DOCNAMES, with nothing changed: while a
// file of the index is open read-only (firstReadOnly), since words indexed under a document never
// written would find whatever is appended next; and, when the change is `recorded` in DOCNAMES,
// while DOCNAMES can't take a record (NameStore::whyNotWritable), since a removal it did not record
// would come back at the next rebuild. The refusal is `refusal` (Condition::NotInserted or
// NotRecorded) of `what` ("NAME", "the removal"), because of the file that refuses it.
Status refusalBeforeChanging(const Database& db, Status::Condition refusal, const std::string& what, bool recorded);

// The refusal of a file that can't be opened as a document (Condition::InputUnopened).
Status cannotOpenInput(const std::string& fname);

// Adds `text` as a new document, stored and indexed as insertDocument does a file holding the
// same bytes. A `name` that is not empty is recorded in DOCNAMES as it stands, with the size and
// content hash of the text (its other facts unknown, 0), and stands for the text in the message
// of a refusal ("the text" when empty). Refused, with nothing changed, as insertDocument refuses a
// file: text that holds a TAG, any while a file of the index is open read-only, a named one while
// DOCNAMES can't take its record, and text whose words POSTINGSFILE has no room for.
inline InsertOutcome insertText(Database& db, std::string_view text, const std::string& name) {
  return DocumentInserter(db).insertText(text, name);
}


// Indexes every document of TEXTFILE that DOCNAMES does not mark removed into the tree and
// postings as they are (forEachDocument, each word entered with InsertTree). `onDocument`, when
// given, is called with each document's offset before its words are entered, `refused` with each
// word not entered. Fatal errors are raised. `storedAt`, when given, is the offset each document's
// words are entered under, in place of its own: where a compaction puts it.
void buildIndex(Database& db, const std::function<void(TEXTPTR docStart)>& onDocument,
                const std::function<void(const Status&)>& refused,
                const std::function<TEXTPTR(TEXTPTR docStart)>& storedAt = {});

// A typed word looked up in the tree.
struct WordLookup {
  FilteredWord word;                 // the word as the filter left it, and its verdict
  POSTINGSPTR list = KEYNOTFOUND;    // its posting list, when searchable and indexed
  Status status;                     // ok, or what ended the lookup
};

// Filters `typed` (text/wordfilter.h) and, when it is searchable, finds its posting list.
WordLookup lookupWord(Database& db, std::string typed);

}  // namespace ftindex
