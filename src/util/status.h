// What an operation of ftindex comes to, when it does not simply succeed.
//
// A Status is ok, or names a condition: its code (what a program does about it: not found,
// refused, corrupted, aborted, an I/O error, in use, invalid), which condition it is, and the
// facts a program may act on or put in words (the file, the page or offset at fault, the key, the
// system's error, the numbers it names, the reason it came from). The core words nothing: the
// console, the tool and the library turn a Status into text, each in one place of its own, with
// the words of src/messages/ (messages.h).
//
// The rule of reporting. An operation returns what it was asked for, and the refusals it foresees
// (a word too long to be a key, a file that can't be opened) as a Status in its result, never as
// an out-parameter beside it. A fatal error, which ends an operation where it is met, deep inside
// it (a damaged page, a failed write), is raised as a StatusError and carried to the program,
// library call or test that started the operation. A Status is ignored only where the operation it
// reports is an optimisation or a courtesy whose failure changes no result (a cache not written,
// advice the system refused), and the code says so where it drops one. Every write reaches its
// file before it returns, so nothing written before the fatal error is lost on that path.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace ftindex {

// What a system call was refused (Status::Condition::SystemRefused).
enum class StatusAction : uint8_t { Open, Read, Write, Create, Rename, Remove, Sync, Truncate, Map, Examine };

// The facts of a condition (Status::Facts); those its condition does not name are left as they are.
struct StatusFacts {
  std::string file{};       // a file or directory, as messages name it
  std::string name{};       // a document's or an input's name
  std::string key{};        // a key or a word
  std::string detail{};     // a word the condition names: a file system, a growth factor, a why
  std::string operation{};  // the operation that met the condition (a page of an illegal type)
  int64_t where = -1;       // the page or offset at fault
  int64_t number = 0;       // a count, size, limit or size class the condition names
  int64_t other = 0;        // a second one
  int systemError = 0;      // the system's error (errno)
  StatusAction action = StatusAction::Open;

  bool operator==(const StatusFacts&) const = default;
};

class Status {
 public:
  enum class Code {
    Ok,
    NotFound,   // what was named does not exist (a missing file)
    Refused,    // not done, for the reason given; the database is as it was
    Corrupted,  // a file is damaged: what lies at the page or offset named can't be what it must be
    Aborted,    // a page too large to be written, or of an illegal type: nothing more is done
    IoError,    // the system refused to read or write the file named
    InUse,      // another process holds the database's lock
    Invalid,    // the parameters can't be used
  };

  // Which condition it is. Each has the facts its words name (Facts), in brackets below; those
  // marked (a reason) are said inside the words of the condition they are the `cause` of.
  enum class Condition : uint8_t {
    None,
    // Files and the system.
    SystemRefused,         // the system refused to `action` the `file` [systemError]
    OutputFailed,          // standard output could not be written [systemError]
    SymbolicLink,          // `file` is a symbolic link, which no file of a database may be
    CutShort,              // `file` was cut short by another process
    InputCutShort,         // the input `name` was cut short by another process while read
    // TEXTFILE and POSTINGSFILE.
    TextFull,              // TEXTFILE can't take the document [number: its limit]
    PostingsFull,          // a block of `number` offsets would take POSTINGSFILE past `other` bytes
    NoBlock,               // no block of size class `number` at offset `where`
    NegativeCount,         // the block at `where` holds the count `number`
    CountPastEnd,          // the count `number` of the block at `where` runs past the file's end
    FreeChainLoops,        // the free chain of size class `number` loops
    NoWord,                // no word of POSTINGSFILE at offset `where`
    FreeBlockOverlaps,     // the free block at `where` overlaps the list at `other`
    // The tree.
    KeyTooLong,            // `key` is too long to be a key
    KeyDoesNotFit,         // `key` fits in no page however it is split
    PageCorrupted,         // page `where` is corrupted
    PageOutOfRange,        // page `where` is past the tree's `other` pages
    PageTooBig,            // page `where` takes `number` bytes, more than a page
    IllegalPageType,       // page `where` has the type byte `number`, met by `operation`
    // Documents.
    InputUnopened,         // the input `name` can't be opened
    HoldsSeparator,        // the input `name` holds the byte 0x16
    SizeNotReported,       // the input `name` is on the file system `detail`, which reports no sizes
    WordsOverflow,         // the words of `name` would take POSTINGSFILE past `number` bytes
    // A compressed input `name`, in the form `detail` (gzip, bzip2, xz, lzma, zstd), not expanded.
    ExpandsPastRatio,      // it expands to more than `number` times its `other` bytes
    ExpandsPastSize,       // it expands past `number` bytes
    CompressedTruncated,   // it ends inside its stream
    CompressedChecksum,    // its stream fails its checksum
    CompressedCorrupt,     // its stream is damaged
    CompressedTrailing,    // bytes after its stream begin no other stream of its form
    CompressedNeedsMemory, // its stream needs more than `number` bytes of memory to be expanded
    ManPageLink,           // the input `name` is a manual page that only points to the page `detail`
    FormNotRead,           // the input `name` is of the form `detail`, which was not to be read
    NoPdfReader,           // the input `name` is a PDF, and no PDF reader (pdftotext) can be run
    PdfUnreadable,         // the PDF reader failed on the input `name` [number: its exit status]
    PdfStalled,            // the PDF reader wrote nothing of the input `name` for `number` seconds
    NotInserted,           // `name` was not inserted, for the `cause`
    NotRecorded,           // `name` (a removal, a name) was not recorded, for the `cause`
    NothingChanged,        // nothing was changed, for the `cause`
    OpenReadOnly,          // (a reason) `file` is open read-only
    NamesDamaged,          // (a reason) DOCNAMES is damaged
    NamesUnopened,         // (a reason) DOCNAMES can't be opened [systemError; 0 when it is not there]
    NoDocumentAt,          // no document of TEXTFILE begins at offset `where`
    RemovedAlready,        // the document at `where` is removed already
    // The database.
    InUse,                 // the database in `file` is in use by another process
    CannotLock,            // the database in `file` can't be locked [systemError]
    Unreadable,            // the database file `file` can't be opened [systemError]
    CannotChange,          // the database file `file` can't be written [systemError]
    WriterMustFinish,      // the database in `file` holds an interrupted change only a writer undoes
    JournalDamaged,        // the database in `file` holds an interrupted change whose journal has the `cause`
    JournalStillHot,       // the journal `file` holds a change that could not be undone
    CannotUndo,            // the journal `file` holds a change to a file that can't be written
    AlreadyADatabase,      // the directory `file` holds a database already
    NoKeyValues,           // the keys of a database of word format `detail` have no key values to measure
    RebuildUnfinishable,   // the database in `file` holds a rebuild that can't be completed, for the `cause`
    RebuildInterrupted,    // `file` (RENAMES) records a rebuild a writer completes first
    NamesDamagedForRebuild,  // DOCNAMES has the `cause`, so a rebuild would bring removals back
    // The query language of the ranked search: a query refused (Code::Invalid), and the terms it
    // leaves out (Code::Refused), each said as a phrase inside the words of the query's answer.
    PhraseNotClosed,       // a phrase opened by '"' is not closed
    OrMisplaced,           // OR does not stand between two terms
    ByteNotInWord,         // the piece `key` holds the byte `number`, which can't be part of a word
    CharacterNotInLetters, // the piece `key` holds the character `detail` (its bytes), which a word of a unicode
                           // database may hold and one of a letters database can't
    TermWithoutWords,      // the term `key` holds no word of a unicode database
    PrefixNotOneWord,      // the term `key` ends in '*' after more than one word of a unicode database
    OnlyExcluded,          // a group of terms holds only terms with '-' [number: 1 for a group between ORs]
    NoTerm,                // the query holds no term
    NothingLeft,           // every term of the query was left out (its notes say why)
    PhraseWithoutWords,    // the phrase `key` holds no word
    PhraseOnlyCommon,      // the phrase `key` holds only common words
    CommonTerm,            // the term `key` is a common word
    // What ftindex-tool refuses of its own.
    ParmsGivenDiffer,      // --parms for a database whose parms are `number` `detail` already
    WordsGivenDiffer,      // --words for a database whose word format is `detail` already
    RemovalsUnrecordable,  // DOCNAMES can't record removals, for the `cause`
    AdditionsUnrecordable, // DOCNAMES can't record the documents add adds, for the `cause`
    // Parameters.
    ParmsNotFound,         // there is no parms file
    ParmsUnreadable,       // parms holds no page size and growth factor
    PageSizeTooSmall,      // the page size is below `number`
    PageSizeTooLarge,      // the page size is above `number`
    GrowthFactorTooSmall,  // the growth factor `detail` is below 1.5
    GrowthFactorTooLarge,  // the growth factor `detail` is above 1000
    UnknownWordFormat,     // parms names the word format `detail`, which this build does not know
    // Reasons a journal is not trusted, a rebuild can't be completed, DOCNAMES is damaged.
    JournalUnreadable,     // (a reason) it can't be read [systemError]
    JournalHeaderDamaged,  // (a reason) its header is damaged
    JournalOfEarlierBuild, // (a reason) it was written by a build before the checksums
    JournalHeaderChecksum, // (a reason) its header fails its checksum
    JournalCountCheck,     // (a reason) its count of records fails its check
    JournalRecordPastEnd,  // (a reason) a record runs past its end
    JournalRecordChecksum, // (a reason) a record fails its checksum
    JournalRecordNoFile,   // (a reason) a record of a file the change did not have
    JournalRecordOutside,  // (a reason) a record lies outside what the change found of `file`
    JournalOtherFile,      // (a reason) it was made for another `file`
    JournalSizePastLimit,  // (a reason) it gives `file` a size past the limit
    JournalSizeBelowFloor, // (a reason) it gives `file` a size below the smallest possible
    JournalSizeGrows,      // (a reason) it gives `file` a size that would grow it
    JournalCutsDocuments,  // (a reason) it would cut more than one document from TEXTFILE
    JournalCutsNames,      // (a reason) it would cut more from DOCNAMES than a change appends
    JournalLeftByOther,    // (a reason) another writer left it while this one held the lock
    RenamesMagic,          // (a reason) RENAMES does not start with its magic
    RenamesCopies,         // (a reason) both copies of RENAMES's record fail their checksums
    RenamesDamaged,        // (a reason) RENAMES is damaged, for the `cause`
    RenamedFileMissing,    // (a reason) the new `file` RENAMES names is not there
    NamesRecordDamaged,    // (a reason) DOCNAMES's record at `where` is damaged [detail: why]
    NamesTornTail,         // (a reason) DOCNAMES's last `number` bytes, from `where`, are no whole record
  };

  using Action = StatusAction;
  using Facts = StatusFacts;

  Status() = default;

  static Status notFound(Condition condition, Facts facts = {}) {
    return Status(Code::NotFound, condition, std::move(facts));
  }
  static Status refused(Condition condition, Facts facts = {}) {
    return Status(Code::Refused, condition, std::move(facts));
  }
  static Status corrupted(Condition condition, Facts facts = {}) {
    return Status(Code::Corrupted, condition, std::move(facts));
  }
  static Status aborted(Condition condition, Facts facts = {}) {
    return Status(Code::Aborted, condition, std::move(facts));
  }
  static Status ioError(Condition condition, Facts facts = {}) {
    return Status(Code::IoError, condition, std::move(facts));
  }
  static Status inUse(Condition condition, Facts facts = {}) { return Status(Code::InUse, condition, std::move(facts)); }
  static Status invalid(Condition condition, Facts facts = {}) {
    return Status(Code::Invalid, condition, std::move(facts));
  }
  // The system refused to `action` `file` with `error`: an I/O error.
  static Status systemRefused(Action action, const std::string& file, int error) {
    return ioError(Condition::SystemRefused, Facts{.file = file, .systemError = error, .action = action});
  }
  // `file`, which this program holds, found shorter than the program left it: another process
  // cut it.
  static Status cutShort(const std::string& file) { return corrupted(Condition::CutShort, Facts{.file = file}); }

  // The same condition with `cause`, the one it came from, which its words name.
  Status because(Status cause) && {
    cause_ = std::make_shared<const Status>(std::move(cause));
    return std::move(*this);
  }

  // The same condition, as met by the operation `operation` (Facts::operation).
  Status metBy(std::string operation) const {
    Status named = *this;
    named.facts_.operation = std::move(operation);
    return named;
  }

  bool ok() const { return code_ == Code::Ok; }
  Code code() const { return code_; }
  Condition condition() const { return condition_; }
  const Facts& facts() const { return facts_; }
  const Status* cause() const { return cause_.get(); }

  int64_t where() const { return facts_.where; }            // the page or offset at fault, or -1
  const std::string& file() const { return facts_.file; }  // the file of an I/O error, a full or cut file
  int systemError() const { return facts_.systemError; }   // its errno

  // A rendering for logs and test failures, not for users: the code, the condition's number and
  // the facts that are set.
  std::string toString() const;

  // The same code, condition and facts, because of the same cause.
  friend bool operator==(const Status& a, const Status& b) {
    if (a.code_ != b.code_ || a.condition_ != b.condition_ || !(a.facts_ == b.facts_)) return false;
    if (!a.cause_ || !b.cause_) return !a.cause_ && !b.cause_;
    return *a.cause_ == *b.cause_;
  }

  // How GoogleTest prints a Status: toString().
  friend void PrintTo(const Status& status, std::ostream* os);

 private:
  Status(Code code, Condition condition, Facts facts)
      : code_(code), condition_(condition), facts_(std::move(facts)) {}

  Code code_ = Code::Ok;
  Condition condition_ = Condition::None;
  Facts facts_;
  std::shared_ptr<const Status> cause_;
};

// A value, or the Status that stands in its place.
template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Status status) : status_(std::move(status)) {}

  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

  // A result equals a value it holds; nullopt stands for any Status in its place.
  bool operator==(const T& value) const { return ok() && *value_ == value; }
  bool operator==(std::nullopt_t) const { return !ok(); }

 private:
  std::optional<T> value_;
  Status status_;
};

// A fatal error: it ends an operation where it is met, on its way to whoever started it.
class StatusError : public std::exception {
 public:
  explicit StatusError(Status status) : status_(std::move(status)), what_(status_.toString()) {}
  const Status& status() const { return status_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Status status_;
  std::string what_;
};

// Raises `status` as a StatusError.
[[noreturn]] void raise(Status status);

// Raises `status` unless it is ok.
inline void raiseUnlessOk(const Status& status) {
  if (!status.ok()) raise(status);
}

// Runs `f` and returns Status() when it returns, or the Status of the StatusError it raised.
template <typename F>
Status statusOf(F f) {
  try {
    f();
    return Status();
  } catch (const StatusError& error) {
    return error.status();
  }
}

// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The same, from a va_list, which it leaves for the caller to end.
std::string vformat(const char* fmt, va_list args);

}  // namespace ftindex
