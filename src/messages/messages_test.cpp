// The words of every condition and notice, byte for byte as the console, the tool and the library
// have always said them: each condition with the facts its code gives it, each reason inside the
// words of the condition it is the cause of, and whether the console says it on its error stream.
#include "messages/messages.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace ftindex::messages {
namespace {

using Action = Status::Action;
using Condition = Status::Condition;

// One row of the table: a status, the exact bytes linesOf must give for it, and the answer
// onErrorStream must give. It stays an aggregate so that a row can be written as a braced list and
// leave out its last member.
struct Worded {
  Status status;
  // Compared byte for byte, newlines included. It is a std::string and not a const char* because
  // one row expects a zero byte inside its line (IllegalPageType with number 0): a plain literal
  // would be cut at that byte on conversion, so the row joins '\0' to a std::string.
  std::string words;
  // A row that leaves this out expects false, and the test compares both ways, so a condition that
  // moves to the error stream unasked fails too. The text alone doesn't decide it: EACCES on
  // /db/B-TREE_FILE reads "cannot open ...: Permission denied" both as a systemRefused Open, which
  // expects false, and as Condition::Unreadable, which adds "ftindex: " and expects true.
  bool onErrorStream = false;
};

// The conditions of a database in /db whose journal can't be trusted, of its interrupted rebuild
// that can't be completed, and of a DOCNAMES that a rebuild would not trust, for `why`.
Status journalDamaged(Status why) {
  // The outer status carries the database and the cause carries what is wrong with the journal.
  // The expected line is put together in the same way: kJournalDamaged, the phrase of `why`,
  // kJournalDamagedEnd. The "/db" given here has to match the one written into kJournalDamaged, or
  // the rows built by this helper fail together.
  return Status::corrupted(Condition::JournalDamaged, {.file = "/db"}).because(std::move(why));
}
// `why` may have a cause of its own: RenamesDamaged because of RenamesMagic makes a chain of
// three, said as "its RENAMES is damaged: its magic is not RENAMES's" between the parentheses.
Status rebuildUnfinishable(Status why) {
  // Two names are given because the line has two to say: /db, which holds the rebuild, and
  // /db/RENAMES, the file the advice at its end tells the user to remove.
  return Status::refused(Condition::RebuildUnfinishable, {.file = "/db", .name = "/db/RENAMES"})
      .because(std::move(why));
}
// The file is the bare name DOCNAMES here, not a path under /db, as kNamesDamagedForRebuild
// expects it. This condition is the outer one, with the reason in its parentheses; NamesDamaged,
// which namesDamaged() makes, is itself a reason inside other conditions and is worded
// differently.
Status namesDamagedForRebuild(Status why) {
  return Status::refused(Condition::NamesDamagedForRebuild, {.file = "DOCNAMES"}).because(std::move(why));
}

// The reasons DOCNAMES can't take a record: open read-only, damaged, or not opened for the
// system's `error` (0: not there).
Status namesReadOnly() { return Status::refused(Condition::OpenReadOnly, {.file = "DOCNAMES"}); }
// As a cause this is said with its remedy, "DOCNAMES is damaged (ftindex-tool rebuild --compact
// --salvage writes it anew)", and the outer condition adds its own ending: " - a.txt not
// inserted", " - the removal not recorded" or ": a removal it did not record would come back". One
// helper for these rows keeps the cause the same while the endings differ.
Status namesDamaged() { return Status::corrupted(Condition::NamesDamaged, {.file = "DOCNAMES"}); }
// Some values of `error` have words of their own instead of the system's: 0 is "no such file",
// ELOOP "a symbolic link" and EINVAL "not a regular file", while EACCES keeps the system's
// "Permission denied". The subject changes with the place: "DOCNAMES can't be read (...)" before
// "not inserted", but "it can't be read (...)" inside the rebuild's line, where DOCNAMES has been
// named already.
Status namesUnopened(int error) {
  return Status::ioError(Condition::NamesUnopened, {.file = "DOCNAMES", .systemError = error});
}

// The long lines are kept in two halves, the first ending with an open parenthesis and the second
// starting with its close, so that a row shows just the reason between them. For example,
// JournalHeaderDamaged expects this half, then "its header is damaged", then the end half.
// Changing a half changes what the rows built on it expect.
const std::string kJournalDamaged = "ftindex: /db holds an interrupted change whose journal is damaged (";
// The newline that ends the whole line is here, so a reason put before it normally brings none.
// The row whose cause is Status::cutShort is different: that cause has no phrase and is said as
// its own full line, so its newline stands just before this closing parenthesis, and the row
// expects exactly that.
const std::string kJournalDamagedEnd = "); ftindex-tool rebuild indexes TEXTFILE anew and removes it\n";
const std::string kRebuildUnfinishable = "ftindex: /db holds an interrupted rebuild that can't be completed (";
// The advice names /db/RENAMES by its path, which has to agree with the name that
// rebuildUnfinishable gives its status.
const std::string kRebuildUnfinishableEnd = "); remove /db/RENAMES to go on with the files in place\n";
// These words begin like the reason namesDamaged() is said with, "DOCNAMES is damaged (", but go
// on differently: here the parentheses hold what was found in the file, such as "its last 9 bytes,
// from offset 70, are not a whole record", and the advice comes after them.
const std::string kNamesDamagedForRebuild = "ftindex: DOCNAMES is damaged (";
const std::string kNamesDamagedForRebuildEnd =
    "): a rebuild would bring back the documents it marks removed there; ftindex-tool rebuild --salvage rebuilds "
    "without what can't be read\n";

// Two tests read this table: one compares the words of its rows, the other checks that between
// this table and refusedQueries() no condition is left out. A new condition therefore needs a row
// here or there, as itself or as a cause. The static is built at the first call, from the body of
// a test, when the strings above that its rows join have already been initialized.
const std::vector<Worded>& conditions() {
  // The facts are designated initializers, which C++20 wants in the order the members are
  // declared, so a row may leave facts out but not reorder them. The words for errno values are
  // those of glibc in English: EXDEV is "Invalid cross-device link" and ENOMEM "Cannot allocate
  // memory". Some facts are converted before they are said: CompressedNeedsMemory takes 134217728
  // bytes and says 128 MiB (134217728 / 1048576), while the limits of ExpandsPastSize stay in
  // bytes. In PageOutOfRange, `other` is the upper end of the range, so 9999 with 4 reads "9999
  // out of range (1,4)".
  static const std::vector<Worded> cases = {
      // Files and the system: each action as its verb.
      {Status::systemRefused(Action::Open, "/db/B-TREE_FILE", EACCES),
       "cannot open /db/B-TREE_FILE: Permission denied\n"},
      {Status::systemRefused(Action::Read, "/db/TEXTFILE", EIO), "cannot read /db/TEXTFILE: Input/output error\n"},
      {Status::systemRefused(Action::Write, "/db/DOCNAMES", ENOSPC),
       "cannot write /db/DOCNAMES: No space left on device\n"},
      {Status::systemRefused(Action::Create, "/db/B-TREE_FILE.new", ENOSPC),
       "cannot create /db/B-TREE_FILE.new: No space left on device\n"},
      {Status::systemRefused(Action::Create, "directory /a/db", ENOENT),
       "cannot create directory /a/db: No such file or directory\n"},
      {Status::systemRefused(Action::Rename, "/db/TEXTFILE.rebuild to /db/TEXTFILE", EXDEV),
       "cannot rename /db/TEXTFILE.rebuild to /db/TEXTFILE: Invalid cross-device link\n"},
      {Status::systemRefused(Action::Remove, "/db/RENAMES", EROFS),
       "cannot remove /db/RENAMES: Read-only file system\n"},
      {Status::systemRefused(Action::Sync, "/db/POSTINGSFILE", EIO),
       "cannot sync /db/POSTINGSFILE: Input/output error\n"},
      {Status::systemRefused(Action::Truncate, "/db/TEXTFILE", EFBIG),
       "cannot truncate /db/TEXTFILE: File too large\n"},
      {Status::systemRefused(Action::Map, "/db/POSTINGSFILE", ENOMEM),
       "cannot map /db/POSTINGSFILE: Cannot allocate memory\n"},
      {Status::systemRefused(Action::Examine, "/db/JOURNAL", EACCES),
       "cannot examine /db/JOURNAL: Permission denied\n"},
      {Status::ioError(Condition::OutputFailed, {.file = "standard output", .systemError = ENOSPC}),
       "write error on standard output: No space left on device\n"},
      {Status::refused(Condition::SymbolicLink, {.file = "/db/parms"}),
       "ftindex: /db/parms is a symbolic link - refusing to use it\n", true},
      {Status::cutShort("/db/TEXTFILE"), "ftindex: /db/TEXTFILE was cut short by another process\n", true},
      {Status::ioError(Condition::InputCutShort, {.file = "docs/a.txt", .name = "docs/a.txt", .systemError = EFAULT}),
       "cannot read docs/a.txt: it was cut short by another process\n"},
      // TEXTFILE and POSTINGSFILE.
      {Status::refused(Condition::TextFull, {.number = 2147483647}),
       "TEXTFILE is full: the document would take it past 2147483647 bytes\n"},
      {Status::refused(Condition::PostingsFull, {.file = "POSTINGSFILE", .number = 96, .other = 2147483647}),
       "POSTINGSFILE is full: a block of 96 offsets would take it past 2147483647 bytes\n"},
      {Status::corrupted(Condition::NoBlock, {.where = 4000, .number = 3}),
       "POSTINGSFILE: damaged - no block of size class 3 at offset 4000\n"},
      {Status::corrupted(Condition::NegativeCount, {.where = 412, .number = -5}),
       "POSTINGSFILE: damaged - negative count -5 in the block at offset 412\n"},
      {Status::corrupted(Condition::CountPastEnd, {.where = 412, .number = 70}),
       "POSTINGSFILE: damaged - count 70 in the block at offset 412 runs past the end of the file\n"},
      {Status::corrupted(Condition::FreeChainLoops, {.where = 600, .number = 2}),
       "POSTINGSFILE: damaged - free chain of size class 2 loops\n"},
      {Status::corrupted(Condition::NoWord, {.where = 9000}), "POSTINGSFILE: damaged - no word at offset 9000\n"},
      {Status::corrupted(Condition::FreeBlockOverlaps, {.where = 520, .other = 480}),
       "POSTINGSFILE: damaged - the free block at offset 520 overlaps the list at offset 480\n"},
      // The tree.
      {Status::refused(Condition::KeyTooLong, {.key = "supercalifragilisticexpialidocious"}),
       "ERROR: key is too long-operation aborted\noffending key:\"supercalifragilisticexpialidocious\"\n"},
      {Status::refused(Condition::KeyDoesNotFit, {.key = "abcdefghij"}),
       "ERROR: key does not fit in a page-operation aborted\noffending key:\"abcdefghij\"\n"},
      {Status::corrupted(Condition::PageCorrupted, {.where = 7}), "FetchPage: corrupted Page 7\n"},
      {Status::corrupted(Condition::PageOutOfRange, {.where = 9999, .other = 4}),
       "FetchPage: Pagenum 9999 out of range (1,4)\nFetchPage: corrupted Page 9999\n"},
      {Status::corrupted(Condition::PageOutOfRange, {.where = 0, .other = 1}),
       "FetchPage: Pagenum 0 out of range (1,1)\nFetchPage: corrupted Page 0\n"},
      {Status::aborted(Condition::PageTooBig, {.where = 3, .number = 300}),
       "FlushPage: page 3 too big: 300 bytes\nexecution aborted\n"},
      {Status::aborted(Condition::IllegalPageType, {.operation = "PrintTreeInOrder", .where = 5, .number = 'X'}),
       "PrintTreeInOrder: Illegal PageType:Xin page# 5 - aborting\n"},
      // The type byte as it stands, whatever it is.
      {Status::aborted(Condition::IllegalPageType, {.operation = "FetchPage", .where = 2, .number = 0}),
       std::string("FetchPage: Illegal PageType:") + '\0' + "in page# 2 - aborting\n"},
      {Status::aborted(Condition::IllegalPageType, {.operation = "dot", .where = 12, .number = '\xff'}),
       "dot: Illegal PageType:\xffin page# 12 - aborting\n"},
      // Documents.
      {Status::refused(Condition::InputUnopened, {.name = "nosuch.txt"}),
       "Error: Cannot Open Input Word File: nosuch.txt\n"},
      {Status::refused(Condition::HoldsSeparator, {.name = "docs/tagged"}),
       "Error: docs/tagged contains the byte 0x16 that separates documents - not inserted\n"},
      {Status::refused(Condition::SizeNotReported, {.name = "/proc/cpuinfo", .detail = "proc"}),
       "Error: /proc/cpuinfo is on proc, a file system that does not report file sizes - not inserted\n"},
      {Status::refused(Condition::WordsOverflow, {.file = "POSTINGSFILE", .name = "docs/a.txt", .number = 2147483647}),
       "Error: docs/a.txt not inserted: its words would take POSTINGSFILE past 2147483647 bytes\n"},
      {Status::refused(Condition::ExpandsPastRatio, {.name = "a.gz", .detail = "gzip", .number = 100, .other = 1234}),
       "Error: a.gz not inserted: as gzip it expands to more than 100 times its 1234 bytes\n"},
      {Status::refused(Condition::ExpandsPastSize, {.name = "a.zst", .detail = "zstd", .number = 268435456}),
       "Error: a.zst not inserted: as zstd it expands past 268435456 bytes\n"},
      {Status::refused(Condition::CompressedTruncated, {.name = "a.xz", .detail = "xz"}),
       "Error: a.xz not inserted: it ends inside its xz stream\n"},
      {Status::refused(Condition::CompressedChecksum, {.name = "a.gz", .detail = "gzip"}),
       "Error: a.gz not inserted: its gzip stream fails its checksum\n"},
      {Status::refused(Condition::CompressedCorrupt, {.name = "a.bz2", .detail = "bzip2"}),
       "Error: a.bz2 not inserted: its bzip2 stream is damaged\n"},
      {Status::refused(Condition::CompressedTrailing, {.name = "a.lzma", .detail = "lzma"}),
       "Error: a.lzma not inserted: the bytes after its lzma stream begin no other one\n"},
      {Status::refused(Condition::CompressedNeedsMemory, {.name = "a.xz", .detail = "xz", .number = 134217728}),
       "Error: a.xz not inserted: its xz stream needs more than 128 MiB of memory to be expanded\n"},
      {Status::refused(Condition::FormNotRead, {.name = "a.html", .detail = "HTML"}),
       "ftindex-tool add: skipped a.html: --types leaves out its form (HTML)\n"},
      {Status::refused(Condition::FormNotRead, {.name = "ls.1", .detail = "manual page"}),
       "ftindex-tool add: skipped ls.1: --types leaves out its form (manual page)\n"},
      {Status::refused(Condition::ManPageLink, {.name = "ls.1.gz", .detail = "man1/dir.1"}),
       "ftindex-tool add: skipped ls.1.gz: a manual page that stands for man1/dir.1\n"},
      {Status::refused(Condition::NoPdfReader, {.name = "a.pdf"}),
       "ftindex-tool add: skipped a.pdf: no PDF reader (install poppler-utils)\n"},
      {Status::refused(Condition::PdfUnreadable, {.name = "a.pdf", .number = 1}),
       "Error: a.pdf not inserted: pdftotext could not read it (exit status 1)\n"},
      {Status::refused(Condition::PdfStalled, {.name = "a.pdf", .number = 60}),
       "Error: a.pdf not inserted: pdftotext wrote nothing of it for 60 s\n"},
      {Status::refused(Condition::ExpandsPastSize, {.name = "a.pdf", .detail = "PDF", .number = 268435456}),
       "Error: a.pdf not inserted: as PDF it expands past 268435456 bytes\n"},
      {Status::refused(Condition::NotInserted, {.name = "a.txt"})
           .because(Status::refused(Condition::OpenReadOnly, {.file = "B-TREE_FILE"})),
       "Error: B-TREE_FILE is open read-only - a.txt not inserted\n"},
      {Status::refused(Condition::NotInserted, {.name = "a.txt"}).because(namesReadOnly()),
       "Error: DOCNAMES is open read-only - a.txt not inserted\n"},
      {Status::refused(Condition::NotInserted, {.name = "a.txt"}).because(namesDamaged()),
       "Error: DOCNAMES is damaged (ftindex-tool rebuild --compact --salvage writes it anew) - a.txt not inserted\n"},
      {Status::refused(Condition::NotInserted, {.name = "a.txt"}).because(namesUnopened(0)),
       "Error: DOCNAMES can't be read (no such file) - a.txt not inserted\n"},
      {Status::refused(Condition::NotInserted, {.name = "a.txt"}).because(namesUnopened(ELOOP)),
       "Error: DOCNAMES can't be read (a symbolic link) - a.txt not inserted\n"},
      {Status::refused(Condition::NotInserted, {.name = "a.txt"}).because(namesUnopened(EINVAL)),
       "Error: DOCNAMES can't be read (not a regular file) - a.txt not inserted\n"},
      {Status::refused(Condition::NotInserted, {.name = "a.txt"}).because(namesUnopened(EACCES)),
       "Error: DOCNAMES can't be read (Permission denied) - a.txt not inserted\n"},
      {Status::refused(Condition::NotRecorded, {.name = "the removal"})
           .because(Status::refused(Condition::OpenReadOnly, {.file = "TEXTFILE"})),
       "Error: TEXTFILE is open read-only - the removal not recorded\n"},
      {Status::refused(Condition::NotRecorded, {.name = "the removal"}).because(namesDamaged()),
       "Error: DOCNAMES is damaged (ftindex-tool rebuild --compact --salvage writes it anew) - the removal not "
       "recorded\n"},
      {Status::refused(Condition::NotRecorded, {.name = "the removal"}).because(namesUnopened(0)),
       "Error: DOCNAMES can't be read (no such file) - the removal not recorded\n"},
      {Status::refused(Condition::NothingChanged)
           .because(Status::refused(Condition::OpenReadOnly, {.file = "POSTINGSFILE"})),
       "Error: POSTINGSFILE is open read-only - nothing changed\n"},
      {Status::refused(Condition::NoDocumentAt, {.where = 12}), "no document of TEXTFILE begins at offset 12\n"},
      {Status::refused(Condition::RemovedAlready, {.where = 12}),
       "the document at offset 12 of TEXTFILE is removed already\n"},
      // The database.
      {Status::inUse(Condition::InUse, {.file = "/db"}), "ftindex: /db is in use by another process\n"},
      {Status::ioError(Condition::CannotLock, {.file = "/db", .systemError = ENOLCK}),
       "ftindex: cannot lock /db: No locks available\n"},
      {Status::ioError(Condition::Unreadable, {.file = "/db/B-TREE_FILE", .systemError = EACCES}),
       "ftindex: cannot open /db/B-TREE_FILE: Permission denied\n", true},
      {Status::refused(Condition::CannotChange, {.file = "/db/B-TREE_FILE", .systemError = EACCES}),
       "ftindex: cannot write /db/B-TREE_FILE: Permission denied\n", true},
      {Status::refused(Condition::WriterMustFinish, {.file = "/db"}),
       "ftindex: /db holds an interrupted change that a writer must finish\n", true},
      // The reasons a journal is not trusted.
      {journalDamaged(Status::corrupted(Condition::JournalUnreadable, {.systemError = EACCES})),
       kJournalDamaged + "it can't be read: Permission denied" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalHeaderDamaged)),
       kJournalDamaged + "its header is damaged" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalOfEarlierBuild)),
       kJournalDamaged + "it was written by an earlier version, whose records can't be checked" + kJournalDamagedEnd,
       true},
      {journalDamaged(Status::corrupted(Condition::JournalHeaderChecksum)),
       kJournalDamaged + "its header fails its checksum" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalCountCheck)),
       kJournalDamaged + "its count of records fails its check" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalRecordPastEnd)),
       kJournalDamaged + "a record past its end" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalRecordChecksum)),
       kJournalDamaged + "a record fails its checksum" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalRecordNoFile)),
       kJournalDamaged + "a record of a file the change did not have" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalRecordOutside, {.file = "TEXTFILE"})),
       kJournalDamaged + "a record outside what the change found of TEXTFILE" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalOtherFile, {.file = "POSTINGSFILE"})),
       kJournalDamaged + "it was made for another POSTINGSFILE" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalSizePastLimit, {.file = "B-TREE_FILE"})),
       kJournalDamaged + "a size past the limit of B-TREE_FILE" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalSizeBelowFloor, {.file = "DOCNAMES"})),
       kJournalDamaged + "a size below the smallest possible for DOCNAMES" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalSizeGrows, {.file = "TEXTFILE"})),
       kJournalDamaged + "a size that would grow TEXTFILE" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalCutsDocuments, {.file = "TEXTFILE"})),
       kJournalDamaged + "a size that would cut more than one document from TEXTFILE" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalCutsNames, {.file = "DOCNAMES"})),
       kJournalDamaged + "a size that would cut more from DOCNAMES than a change appends" + kJournalDamagedEnd, true},
      {journalDamaged(Status::corrupted(Condition::JournalLeftByOther)),
       kJournalDamaged + "another writer left it while this one held the lock" + kJournalDamagedEnd, true},
      // Damage met while the journal's files were read is said in its own words inside.
      {journalDamaged(Status::cutShort("/db/TEXTFILE")),
       kJournalDamaged + "ftindex: /db/TEXTFILE was cut short by another process\n" + kJournalDamagedEnd, true},
      {Status::refused(Condition::JournalStillHot, {.file = "/db/JOURNAL"}),
       "/db/JOURNAL holds an interrupted change that could not be undone\n"},
      {Status::refused(Condition::CannotUndo, {.file = "/db/JOURNAL"}),
       "cannot undo the interrupted change in /db/JOURNAL: a file it changed can't be written\n"},
      {Status::refused(Condition::AlreadyADatabase, {.file = "/db"}), "ftindex: /db already holds a database\n"},
      {Status::refused(Condition::NoKeyValues, {.detail = "unicode"}),
       "the keys of a unicode database are ordered by their bytes: they have no key values to measure a distance "
       "between\n"},
      // The reasons a rebuild can't be completed.
      {rebuildUnfinishable(
           Status::corrupted(Condition::RenamesDamaged).because(Status::corrupted(Condition::RenamesMagic))),
       kRebuildUnfinishable + "its RENAMES is damaged: its magic is not RENAMES's" + kRebuildUnfinishableEnd, true},
      {rebuildUnfinishable(
           Status::corrupted(Condition::RenamesDamaged).because(Status::corrupted(Condition::RenamesCopies))),
       kRebuildUnfinishable + "its RENAMES is damaged: both copies of its record fail their checksums" +
           kRebuildUnfinishableEnd,
       true},
      {rebuildUnfinishable(Status::notFound(Condition::RenamedFileMissing, {.file = "B-TREE_FILE"})),
       kRebuildUnfinishable + "its new B-TREE_FILE is not there" + kRebuildUnfinishableEnd, true},
      {Status::refused(Condition::RebuildInterrupted, {.file = "/db/RENAMES"}),
       "/db/RENAMES holds an interrupted rebuild, which a writer completes first\n"},
      // The reasons DOCNAMES is damaged, for a rebuild.
      {namesDamagedForRebuild(
           Status::corrupted(Condition::NamesRecordDamaged, {.detail = "its checksum does not match", .where = 412})),
       kNamesDamagedForRebuild + "a damaged record at offset 412: its checksum does not match" +
           kNamesDamagedForRebuildEnd,
       true},
      {namesDamagedForRebuild(Status::corrupted(Condition::NamesTornTail, {.where = 70, .number = 9})),
       kNamesDamagedForRebuild + "its last 9 bytes, from offset 70, are not a whole record" +
           kNamesDamagedForRebuildEnd,
       true},
      {namesDamagedForRebuild(namesUnopened(EACCES)),
       kNamesDamagedForRebuild + "it can't be read (Permission denied)" + kNamesDamagedForRebuildEnd, true},
      {namesDamagedForRebuild(namesUnopened(ELOOP)),
       kNamesDamagedForRebuild + "it can't be read (a symbolic link)" + kNamesDamagedForRebuildEnd, true},
      {namesDamagedForRebuild(namesUnopened(EINVAL)),
       kNamesDamagedForRebuild + "it can't be read (not a regular file)" + kNamesDamagedForRebuildEnd, true},
      // What ftindex-tool refuses of its own.
      {Status::refused(Condition::ParmsGivenDiffer, {.detail = "1.5", .number = 256}),
       "the database has parms 256 1.5 already: --parms is for a new one\n"},
      {Status::refused(Condition::WordsGivenDiffer, {.detail = "letters"}),
       "the database's words are letters already: --words is for a new one\n"},
      {Status::refused(Condition::RemovalsUnrecordable).because(namesReadOnly()),
       "DOCNAMES is open read-only: a removal it did not record would come back\n"},
      {Status::refused(Condition::RemovalsUnrecordable).because(namesDamaged()),
       "DOCNAMES is damaged (ftindex-tool rebuild --compact --salvage writes it anew): a removal it did not record "
       "would come back\n"},
      {Status::refused(Condition::RemovalsUnrecordable).because(namesUnopened(EINVAL)),
       "DOCNAMES can't be read (not a regular file): a removal it did not record would come back\n"},
      {Status::refused(Condition::AdditionsUnrecordable).because(namesReadOnly()),
       "DOCNAMES is open read-only: add records in it each document it adds\n"},
      {Status::refused(Condition::AdditionsUnrecordable).because(namesDamaged()),
       "DOCNAMES is damaged (ftindex-tool rebuild --compact --salvage writes it anew): add records in it each "
       "document it adds\n"},
      {Status::refused(Condition::AdditionsUnrecordable).because(namesUnopened(ELOOP)),
       "DOCNAMES can't be read (a symbolic link): add records in it each document it adds\n"},
      // Parameters.
      {Status::notFound(Condition::ParmsNotFound), "file parms not found\n"},
      {Status::invalid(Condition::ParmsUnreadable), "file parms: expected a page size and a growth factor\n"},
      {Status::invalid(Condition::PageSizeTooSmall, {.number = 17}), "file parms: page size must be at least 17\n"},
      {Status::invalid(Condition::PageSizeTooLarge, {.number = 1048576}),
       "file parms: page size must be at most 1048576\n"},
      {Status::invalid(Condition::GrowthFactorTooSmall, {.detail = "1.49"}),
       "ftindex: file parms: growth factor 1.49 violates gf>=1.5\n", true},
      {Status::invalid(Condition::GrowthFactorTooSmall, {.detail = "nan"}),
       "ftindex: file parms: growth factor nan violates gf>=1.5\n", true},
      {Status::invalid(Condition::GrowthFactorTooLarge, {.detail = "inf"}),
       "ftindex: file parms: growth factor inf violates gf<=1000\n", true},
      {Status::invalid(Condition::UnknownWordFormat, {.detail = "klingon"}),
       "ftindex: file parms: the word format 'klingon' is not one this build knows (letters, unicode): the database "
       "is left as it is\n",
       true},
  };
  // Handing out a reference is sound because the table is static and outlives the callers' loops;
  // with a local vector it would dangle.
  return cases;
}

// Every condition `status` names: its own and those of its causes.
void collectConditions(const Status& status, std::set<Condition>& seen) {
  // The status itself is noted before its causes, and the set takes repeats without harm, which
  // matters because JournalDamaged or NotInserted comes up in many rows.
  seen.insert(status.condition());
  // The walk ends at the first status without a cause. A rebuildUnfinishable row with
  // RenamesDamaged because of RenamesMagic adds three conditions: RebuildUnfinishable,
  // RenamesDamaged and RenamesMagic. Without this step the journal's reasons, which the table
  // holds just as causes, would be reported as having no row.
  if (status.cause()) collectConditions(*status.cause(), seen);
}

// Each row is checked for its text and for its stream. The expectations don't stop the test, so
// one run reports every row that differs, which helps when a shared phrase is changed.
TEST(LinesOf, WordsEachConditionAsEver) {
  for (const Worded& c : conditions()) {
    // The expectations below have the same source line for each row; the trace is what tells which
    // status a failure belongs to.
    SCOPED_TRACE(c.status.toString());
    EXPECT_EQ(linesOf(c.status), c.words);
    EXPECT_EQ(onErrorStream(c.status), c.onErrorStream);
  }
  // An ok status has no words, so it is checked apart from the table. Callers may put linesOf of
  // any result straight on their output without asking first whether it is ok.
  EXPECT_EQ(linesOf(Status()), "");
}

// The refusals of a query of the ranked search, with the terms it left out, and the one phrase
// each is said in.
struct RefusedQuery {
  // The refusal itself, which decides the phrase; its facts give the term as typed and, where one
  // is to blame, the byte or character.
  Status error;
  // Filled in just for the NothingLeft rows, where the phrase goes on to name the terms left out;
  // the other rows pass an empty list.
  std::vector<Status> notes;
  // Without a newline at its end, unlike the lines in Worded: the phrase is made to be set inside
  // words of the caller's.
  std::string phrase;
};

// Returned by value, so each caller builds a fresh list. The loops below go over the returned
// vector directly, which is sound because a range-for keeps the temporary it iterates over alive
// until the loop ends.
std::vector<RefusedQuery> refusedQueries() {
  // The shared tail of the ByteNotInWord phrases. What comes before it depends on the byte: '-' is
  // printable and shows as itself and in hex, "'-' (0x2d)", while 0xc3 and the tab show in hex
  // alone, "0xc3" and "0x09". In the quoted term, too, such bytes are escaped, so "Dr\xc3\xb6ge"
  // is expected with the backslashes written out.
  const std::string wordIs = ", which can't be part of a word: a word is a run of the letters A-Z and a-z";
  // These two become the notes of the first NothingLeft row and so fix the order and the joining:
  // "nothing is left to search: " and then the phrase of `the`, "; " and the phrase of `of`.
  const Status the = Status::refused(Condition::CommonTerm, {.key = "the"});
  // In capitals on purpose: the phrase must show the term as the user typed it, 'OF', and not
  // folded to lower case.
  const Status of = Status::refused(Condition::CommonTerm, {.key = "OF"});
  // The rows for the two kinds of database differ in how a term is quoted. ByteNotInWord escapes
  // the bytes above ASCII, while CharacterNotInLetters keeps the accented letter whole and escapes
  // just the control byte, so a tab after it shows as \x09. For OnlyExcluded, `number` chooses the
  // ending: 0 says that the query has no other term, 1 that a group between ORs has none.
  return {
      {Status::invalid(Condition::ByteNotInWord, {.key = "Dr\xc3\xb6ge", .number = 0xc3}), {},
       "'Dr\\xc3\\xb6ge' holds the byte 0xc3" + wordIs},
      {Status::invalid(Condition::ByteNotInWord, {.key = "free-software", .number = '-'}), {},
       "'free-software' holds the byte '-' (0x2d)" + wordIs},
      {Status::invalid(Condition::ByteNotInWord, {.key = "\t*", .number = '\t'}), {}, "'\\x09*' holds the byte 0x09" + wordIs},
      // A character shows whole, as typed; a control byte as ever.
      {Status::invalid(Condition::CharacterNotInLetters, {.key = "Caf\xc3\xa9\t", .detail = "\xc3\xa9"}), {},
       "'Caf\xc3\xa9\\x09' holds '\xc3\xa9', which a letters database can't hold: a database made with --words unicode can"},
      {Status::invalid(Condition::CharacterNotInLetters, {.key = "x86", .detail = "8"}), {},
       "'x86' holds '8', which a letters database can't hold: a database made with --words unicode can"},
      {Status::invalid(Condition::TermWithoutWords, {.key = "\xc2\xab\xc2\xbb"}), {},
       "'\xc2\xab\xc2\xbb' holds no word: a word is a run of letters, marks and digits"},
      {Status::invalid(Condition::PrefixNotOneWord, {.key = "\xe6\x9d\xb1\xe4\xba\xac*"}), {},
       "'\xe6\x9d\xb1\xe4\xba\xac*' is not one word before its '*': a prefix is the beginning of one word"},
      {Status::invalid(Condition::PhraseNotClosed), {}, "the phrase opened by '\"' is not closed"},
      {Status::invalid(Condition::OrMisplaced), {}, "OR must stand between two terms"},
      {Status::invalid(Condition::OnlyExcluded, {.number = 0}), {},
       "a term with '-' leaves out documents that the other terms find, and the query has no other term"},
      {Status::invalid(Condition::OnlyExcluded, {.number = 1}), {},
       "a term with '-' leaves out documents that the other terms find, and a group between ORs has no other term"},
      {Status::invalid(Condition::NoTerm), {}, "the query holds no term"},
      {Status::invalid(Condition::NothingLeft), {the, of},
       "nothing is left to search: 'the' is a common word, which the index leaves out; 'OF' is a common word, "
       "which the index leaves out"},
      {Status::invalid(Condition::NothingLeft),
       {Status::refused(Condition::PhraseWithoutWords, {.key = "- -"}),
        Status::refused(Condition::PhraseOnlyCommon, {.key = "of the"})},
       "nothing is left to search: the phrase \"- -\" holds no word; the phrase \"of the\" holds only common words, "
       "which the index leaves out"},
  };
}

// Covers the refusals that conditions() has no rows for, since they are said by queryRefusal as a
// phrase and not by linesOf as a line.
TEST(QueryRefusal, SaysWhyInOnePhraseNamingTheTermsLeftOut) {
  for (const RefusedQuery& c : refusedQueries()) {
    SCOPED_TRACE(c.error.toString());
    // The notes are passed for each row, as a caller would pass them, and not just for
    // NothingLeft.
    EXPECT_EQ(queryRefusal(c.error, c.notes), c.phrase);
  }
  // The same words a NothingLeft refusal uses for a note, here said alone: a caller that goes on
  // searching with the remaining terms can explain a dropped one in this way. The capital in "The"
  // must be kept.
  EXPECT_EQ(reasonOf(Status::refused(Condition::CommonTerm, {.key = "The"})),
            "'The' is a common word, which the index leaves out");
}

// The tables above word every condition, each reason inside a condition it is the cause of: a
// condition added without words of its own in a table fails here.
TEST(LinesOf, TheTableHoldsEveryCondition) {
  // Gathers what the two tables name. Finding a condition here shows that it has a row, not that
  // its words are right; the tests that compare the text do that.
  std::set<Condition> seen;
  for (const Worded& c : conditions()) collectConditions(c.status, seen);
  // The query refusals have to be added, because conditions() does not hold them; without this
  // loop ByteNotInWord, OrMisplaced, NoTerm and the others would be reported as having no row.
  for (const RefusedQuery& c : refusedQueries()) {
    collectConditions(c.error, seen);
    // CommonTerm, PhraseWithoutWords and PhraseOnlyCommon stand in the tables as notes alone,
    // neither as an error nor as a cause, so they are found just through this loop.
    for (const Status& note : c.notes) collectConditions(note, seen);
  }
  // Walks the values from SystemRefused to NamesTornTail, both included, which relies on the
  // enumerators between them being numbered without gaps: a skipped number would fail as a
  // condition without a row. An enumerator placed outside these two is not looked at, so a new one
  // belongs between them, or the bound has to move with it.
  for (int k = static_cast<int>(Condition::SystemRefused); k <= static_cast<int>(Condition::NamesTornTail); ++k)
    EXPECT_TRUE(seen.contains(static_cast<Condition>(k))) << "condition " << k << " is not in the table";
}

// A reason is said as the phrase the words of its condition put in parentheses; anything else as
// its own lines.
TEST(ReasonOf, IsThePhraseOfAReasonAndTheLinesOfAnythingElse) {
  // The bare phrase, without the sentence around it and without a newline, so that the outer
  // condition can close its parenthesis right after it.
  EXPECT_EQ(reasonOf(Status::corrupted(Condition::JournalHeaderChecksum)), "its header fails its checksum");
  // A reason with a cause of its own is said down to that cause, the two joined by a colon. This
  // is the same text the table expects between the halves of the rebuild's line.
  EXPECT_EQ(reasonOf(Status::corrupted(Condition::RenamesDamaged).because(Status::corrupted(Condition::RenamesCopies))),
            "its RENAMES is damaged: both copies of its record fail their checksums");
  // Error 0 means that the file is not there, so the phrase must not be the system's text for
  // errno 0, which would speak of success. Said alone, the reason starts with "it" and leaves
  // naming the file to the words around it.
  EXPECT_EQ(reasonOf(namesUnopened(0)), "it can't be read (no such file)");
  // A condition that has no phrase falls back to its full line, and the newline at its end comes
  // with it; whoever sets reasonOf inside other words has to expect that.
  EXPECT_EQ(reasonOf(Status::corrupted(Condition::PageCorrupted, {.where = 7})), "FetchPage: corrupted Page 7\n");
}

// Checks the text of the notices and, from the same rows, that no kind is left without one.
TEST(LineOf, WordsEachNoticeAsEver) {
  // Some notices turn the file's name into words: Creating with POSTINGSFILE says "postings file"
  // and with B-TREE_FILE "B-tree file", which is why that kind has a row for each of three files.
  // OpenedToRead and the notices that name a path show the name as given. The expected text may be
  // a const char*, since comparing it with the std::string of lineOf compares the characters and
  // not the pointers.
  const std::pair<Notice, const char*> cases[] = {
      {{Notice::Kind::Creating, "POSTINGSFILE"}, "Creating postings file...\n"},
      {{Notice::Kind::Creating, "B-TREE_FILE"}, "Creating B-tree file...\n"},
      {{Notice::Kind::Creating, "TEXTFILE"}, "Creating text file...\n"},
      {{Notice::Kind::InitializingPostings, "POSTINGSFILE"}, "Initializing Postings File...\n"},
      {{Notice::Kind::OpenedToRead, "B-TREE_FILE"}, "No write access on B-TREE_FILE - opening for read only\n"},
      {{Notice::Kind::OpenedToRead, "TEXTFILE"}, "No write access on TEXTFILE - opening for read only\n"},
      {{Notice::Kind::CreatedBesideData, "B-TREE_FILE"},
       "ftindex: B-TREE_FILE was missing and is created empty beside files that hold data; ftindex-tool rebuild "
       "makes the index agree with TEXTFILE again\n"},
      {{Notice::Kind::UndidChange, "/db"}, "ftindex: undid an interrupted change in /db\n"},
      {{Notice::Kind::FinishedRebuild, "/db"}, "ftindex: finished an interrupted rebuild in /db\n"},
      {{Notice::Kind::RemovedLeftover, "/db/TEXTFILE.rebuild"},
       "ftindex: removed /db/TEXTFILE.rebuild, left by a rebuild that did not finish\n"},
  };
  // A set, because Creating and OpenedToRead have several rows and what counts is whether a kind
  // came up at all.
  std::set<Notice::Kind> seen;
  for (const auto& [notice, line] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(lineOf(notice), line);
    seen.insert(notice.kind);
  }
  // The same walk as for the conditions, with the same need: the kinds from Creating to
  // RemovedLeftover must be numbered without gaps, and a kind added after RemovedLeftover is
  // covered once this bound names it.
  for (int k = static_cast<int>(Notice::Kind::Creating); k <= static_cast<int>(Notice::Kind::RemovedLeftover); ++k)
    EXPECT_TRUE(seen.contains(static_cast<Notice::Kind>(k))) << "notice " << k << " is not in the table";
}

// The filter's words: the over-long warning first, then why a word is refused; a searchable word
// of a fit length says nothing, and the words of several are said in their order.
TEST(LinesOf, WordsWhatTheFilterSaysOfAWord) {
  // One warning in two lines, the second of which starts with a space. It does not name the word,
  // so its text is the same whichever word was too long.
  const std::string overLong = "ERROR in \"search\":  Length of key Exceeds Maximum Allowed\n and key May Be Truncated\n";
  // The third member marks a word as over-long, and the rows that leave it out expect no warning.
  // It is independent of the verdict: "interestingly" is Searchable and still gets the warning,
  // while "interesting1y" is Illegal as well and gets the warning followed by its refusal. linesOf
  // takes both from the FilteredWord it is given.
  const std::pair<FilteredWord, std::string> cases[] = {
      {{"dog", FilteredWord::Verdict::Searchable}, ""},
      {{"the", FilteredWord::Verdict::Common}, "\"the\" is a common word - no searching is done\n"},
      {{"dog42", FilteredWord::Verdict::Illegal}, "illegal word:|dog42|\n"},
      {{"interestingly", FilteredWord::Verdict::Searchable, true}, overLong},
      {{"interesting1y", FilteredWord::Verdict::Illegal, true}, overLong + "illegal word:|interesting1y|\n"},
  };
  // Collected while the single words are checked, so that the list form is tested on the same
  // words and against the sum of the same lines.
  std::vector<FilteredWord> words;
  std::string all;
  for (const auto& [word, lines] : cases) {
    // The word is added to the failure message because the rows share this one source line.
    EXPECT_EQ(linesOf(word), lines) << word.word;
    words.push_back(word);
    all += lines;
  }
  // The list form must be the plain joining of the single ones: nothing between the words, nothing
  // for "dog", whose lines are empty, and no merging of the over-long warning, which two of the
  // words bring and which is expected twice.
  EXPECT_EQ(linesOf(words), all);
}

}  // namespace
}  // namespace ftindex::messages
