/*
 * Turns statuses, filtered words and notices into the text a user reads, and settles the exit
 * status once standard output is closed. A status has two forms: linesOf gives whole lines ending
 * in a newline, while reasonPhrase gives bare words that fit in parentheses or after a prefix. The
 * two meet in reasonOf, which prefers the phrase and falls back on the lines, so a status that
 * wraps a cause can show both in one message. The functions return strings and keep no state
 * between calls; only exitAfterClosingOutput prints.
 */
#include "messages/messages.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <optional>
#include <string_view>

#include "util/output.h"
#include "util/types.h"

namespace ftindex::messages {
namespace {

using Condition = Status::Condition;

// The verb fills "cannot VERB FILE" in linesOf, so each one must read well straight after
// "cannot". The switch has no default, which lets a compiler warn about an action added to the
// enum but not here.
const char* verbOf(Status::Action action) {
  switch (action) {
    case Status::Action::Open: return "open";
    case Status::Action::Read: return "read";
    case Status::Action::Write: return "write";
    case Status::Action::Create: return "create";
    case Status::Action::Rename: return "rename";
    case Status::Action::Remove: return "remove";
    case Status::Action::Sync: return "sync";
    case Status::Action::Truncate: return "truncate";
    case Status::Action::Map: return "map";
    case Status::Action::Examine: return "examine";
  }
  // Reached only by a value that is none of the cases above; "cannot use FILE" still reads as a
  // sentence.
  return "use";
}

// strerror may reuse its buffer on the next call, so the pointer has to be formatted or copied
// into a string before errorOf is called again. Each message here uses it once.
const char* errorOf(const Status& status) { return std::strerror(status.systemError()); }

// int64_t is plain long on some platforms, while %lld requires long long; passing the value
// through here keeps the format strings right on both.
long long ll(int64_t n) { return static_cast<long long>(n); }

// The index file `name` as its creation's line calls it.
const char* creatingName(const std::string& name) {
  // Any name other than these two is called "text", so a further kind of file needs its own test
  // before the last return.
  if (name == POSTINGSFILE) return "postings";
  if (name == BTREEFILE) return "B-tree";
  return "text";
}

// Declared ahead because reasonPhrase uses it for NamesUnopened, before its definition further
// down.
std::string whyUnopened(const Status& reason);

// How a piece of a query shows: its non-ASCII bytes escaped, or its characters of any script whole.
enum class Shown { Ascii, Whole };

// A piece of a query as typed, between quotes, its control bytes escaped as \xNN and, unless
// Shown::Whole, its non-ASCII bytes too.
std::string shown(const std::string& typed, Shown as = Shown::Ascii) {
  std::string out;
  // The loop variable is unsigned so that a byte such as 0xc3 compares as 195 and prints as \xc3;
  // as a signed char it would be negative, pass for a control byte under c < 0x20, and print
  // sign-extended.
  for (unsigned char c : typed) {
    // A word typed with the UTF-8 letter c3 a9 shows as \xc3\xa9 under Ascii and unchanged under
    // Whole. Control bytes and 0x7f are escaped either way, so a newline in a query can't break
    // the message into two lines.
    const bool escaped = c < 0x20 || c == 0x7f || (c > 0x7f && as == Shown::Ascii);
    out += escaped ? format("\\x%02x", c) : std::string(1, char(c));
  }
  return "'" + out + "'";
}

// Only the visible characters 0x21 to 0x7e are shown as themselves: 0x35 gives '5' (0x35), while a
// space gives just 0x20, since a blank between quotes is easy to miss.
std::string byteName(int64_t c) {
  return c > 0x20 && c < 0x7f ? format("'%c' (0x%02x)", static_cast<int>(c), static_cast<int>(c))
                              : format("0x%02x", static_cast<int>(c));
}

// The phrase of a reason a journal is not trusted, RENAMES is damaged, or a rebuild can't be
// completed, as the words of the condition it is the cause of put it in parentheses; nullopt for a
// condition that is no such reason.
std::optional<std::string> reasonPhrase(const Status& reason) {
  // What a field of the facts means depends on the condition: `number` is a count of bytes for
  // NamesTornTail, a byte's value for ByteNotInWord and a yes or no for OnlyExcluded. Whoever
  // builds a status has to fill the fields that its phrase reads here.
  const Status::Facts& f = reason.facts();
  switch (reason.condition()) {
    case Condition::JournalUnreadable: return format("it can't be read: %s", errorOf(reason));
    case Condition::JournalHeaderDamaged: return "its header is damaged";
    case Condition::JournalOfEarlierBuild:
      return "it was written by an earlier version, whose records can't be checked";
    case Condition::JournalHeaderChecksum: return "its header fails its checksum";
    case Condition::JournalCountCheck: return "its count of records fails its check";
    case Condition::JournalRecordPastEnd: return "a record past its end";
    case Condition::JournalRecordChecksum: return "a record fails its checksum";
    case Condition::JournalRecordNoFile: return "a record of a file the change did not have";
    case Condition::JournalRecordOutside: return "a record outside what the change found of " + f.file;
    case Condition::JournalOtherFile: return "it was made for another " + f.file;
    case Condition::JournalSizePastLimit: return "a size past the limit of " + f.file;
    case Condition::JournalSizeBelowFloor: return "a size below the smallest possible for " + f.file;
    case Condition::JournalSizeGrows: return "a size that would grow " + f.file;
    case Condition::JournalCutsDocuments: return "a size that would cut more than one document from TEXTFILE";
    case Condition::JournalCutsNames: return "a size that would cut more from DOCNAMES than a change appends";
    case Condition::JournalLeftByOther: return "another writer left it while this one held the lock";
    case Condition::RenamesMagic: return "its magic is not RENAMES's";
    case Condition::RenamesCopies: return "both copies of its record fail their checksums";
    // The cause is itself a status with a phrase, so the two are chained, as in "its RENAMES is
    // damaged: its magic is not RENAMES's". A status of this condition must carry a cause, because
    // it is dereferenced here.
    case Condition::RenamesDamaged: return "its RENAMES is damaged: " + reasonOf(*reason.cause());
    case Condition::RenamedFileMissing: return "its new " + f.file + " is not there";
    case Condition::NamesRecordDamaged: return format("a damaged record at offset %lld: %s", ll(f.where), f.detail.c_str());
    case Condition::NamesTornTail:
      return format("its last %lld bytes, from offset %lld, are not a whole record", ll(f.number), ll(f.where));
    case Condition::NamesUnopened: return "it can't be read (" + whyUnopened(reason) + ")";
    case Condition::PhraseNotClosed: return "the phrase opened by '\"' is not closed";
    case Condition::OrMisplaced: return "OR must stand between two terms";
    case Condition::ByteNotInWord:
      // The key is shown with its non-ASCII bytes escaped because the complaint is about a single
      // byte; the next cases show it whole, since they speak of characters and words.
      return shown(f.key) + " holds the byte " + byteName(f.number) +
             ", which can't be part of a word: a word is a run of the letters A-Z and a-z";
    case Condition::CharacterNotInLetters:
      return shown(f.key, Shown::Whole) + " holds " + shown(f.detail, Shown::Whole) +
             ", which a letters database can't hold: a database made with --words unicode can";
    case Condition::TermWithoutWords:
      return shown(f.key, Shown::Whole) + " holds no word: a word is a run of letters, marks and digits";
    case Condition::PrefixNotOneWord:
      return shown(f.key, Shown::Whole) + " is not one word before its '*': a prefix is the beginning of one word";
    // The first literal is made a std::string because two character pointers can't be added;
    // `number` then picks whether the fault lies in one group between ORs or in the whole query.
    case Condition::OnlyExcluded:
      return std::string("a term with '-' leaves out documents that the other terms find, and ") +
             (f.number ? "a group between ORs" : "the query") + " has no other term";
    case Condition::NoTerm: return "the query holds no term";
    case Condition::PhraseWithoutWords: return "the phrase \"" + f.key + "\" holds no word";
    case Condition::PhraseOnlyCommon:
      return "the phrase \"" + f.key + "\" holds only common words, which the index leaves out";
    case Condition::CommonTerm: return shown(f.key) + " is a common word, which the index leaves out";
    // nullopt is an ordinary answer, not an error: reasonOf goes on to linesOf, and linesOf goes
    // on to the status's own toString. A new condition that will be put in parentheses needs a
    // case above.
    default: return std::nullopt;
  }
}

// Why DOCNAMES could not be opened (Condition::NamesUnopened), as its words put it in parentheses.
std::string whyUnopened(const Status& reason) {
  // The system error doubles as a code for what was found. Zero means the file is missing, and
  // needs its own words because strerror(0) describes success; ELOOP and EINVAL get words plainer
  // than the system's. Any other value is a real error and is described by strerror.
  switch (reason.systemError()) {
    case 0: return "no such file";
    case ELOOP: return "a symbolic link";
    case EINVAL: return "not a regular file";
    default: return errorOf(reason);
  }
}

// "FILE is open read-only", "DOCNAMES is damaged (...)" or "DOCNAMES can't be read (...)": the
// reason something was not inserted, recorded or changed.
std::string whyNotDone(const Status& reason) {
  const std::string& file = reason.facts().file;
  // The result is the first part of a line: the callers add what was not done and the newline, as
  // in "DOCNAMES is open read-only - NAME not recorded".
  switch (reason.condition()) {
    case Condition::OpenReadOnly: return file + " is open read-only";
    case Condition::NamesDamaged: return file + " is damaged (ftindex-tool rebuild --compact --salvage writes it anew)";
    case Condition::NamesUnopened: return file + " can't be read (" + whyUnopened(reason) + ")";
    default: return reason.toString();
  }
}

// How many letters (characters of UTF-8) `word` holds.
int64_t lettersOf(std::string_view word) {
  // In UTF-8 each byte after the first of a character has the form 10xxxxxx, so counting the bytes
  // that do not match counts characters. The two bytes c3 a9 count as one: c3 masked with c0 is
  // c0, a9 masked is 80. The encoding itself is not checked.
  return std::ranges::count_if(word, [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; });
}

// `word` cut after its first `most` letters, with "..." for the rest.
std::string cutWord(std::string_view word, int64_t most) {
  int64_t letters = 0;
  for (size_t at = 0; at < word.size(); ++at) {
    // `letters` goes up only at a byte that begins a character, so the cut never falls inside one.
    // With `most` 3, "abcd" passes a, b and c as 0, 1 and 2, then finds 3 at d and gives "abc...";
    // "abc" never gets that far and is returned whole.
    if ((static_cast<unsigned char>(word[at]) & 0xc0) != 0x80 && letters++ == most)
      return std::string(word.substr(0, at)) + "...";
  }
  return std::string(word);
}

// A word too long to be a key is shown by so many of its letters.
constexpr int64_t kShownLetters = 20;

// The lines of `message` joined into one by "; ".
std::string oneLine(std::string message) {
  while (message.ends_with('\n')) message.pop_back();
  // The search resumes at the replaced position, which is sound because "; " holds no newline, so
  // each round removes one. Newlines at the end were dropped first; otherwise the joined line
  // would end in a stray "; ".
  for (size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at))
    message.replace(at, 1, "; ");
  return message;
}

}  // namespace

// Builds the one line that says which words of an added document are not in the index. Words that
// are too long share a single clause that shows the first and counts the rest; each other refusal
// keeps its own text. `refused` must hold at least one status: with none, substr(1) on the empty
// `others` throws std::out_of_range.
std::string wordsLeftOut(const std::string& name, const std::vector<Status>& refused) {
  // Pointers into `refused`, which is not changed here, so they stay valid to the end of the call.
  std::vector<const Status*> tooLong;
  std::string others;
  for (const Status& word : refused) {
    if (word.condition() == Condition::KeyTooLong)
      tooLong.push_back(&word);
    else
      others += "; " + oneLine(linesOf(word));
  }
  std::string line = name + ":";
  if (!tooLong.empty()) {
    const std::string& first = tooLong.front()->facts().key;
    // The word is cut for display, but the count is of the whole word: one of 300 letters shows
    // its first 20 and "...", then "(300 letters)".
    line += format(" the word '%s' (%lld letters)", cutWord(first, kShownLetters).c_str(), ll(lettersOf(first)));
    // Counts the words besides the one shown, which decides the grammar: 0 gives "is longer", 1
    // gives "and 1 other word are longer", and 2 gives "and 2 other words are longer".
    const size_t more = tooLong.size() - 1;
    line += more == 0 ? std::string(" is longer than a key can hold; the document is added without it")
                      : format(" and %zu other word%s are longer than a key can hold; the document is added without them",
                               more, more == 1 ? "" : "s");
  }
  // Each entry in `others` begins with "; ". After the clause on long words that serves as the
  // separator; with no such clause, dropping the semicolon leaves just the space that belongs
  // after "NAME:".
  return line + (tooLong.empty() ? others.substr(1) : others) + "\n";
}

// Gives the full text of a status, mostly one line but two for some conditions, with the last
// newline included so that callers print it as it is. A status that is ok gives an empty string.
// Conditions with no case here leave the switch and are worded at the end.
std::string linesOf(const Status& status) {
  if (status.ok()) return {};
  const Status::Facts& f = status.facts();
  switch (status.condition()) {
    case Condition::None: break;
    case Condition::SystemRefused:
      // Verb, file and system error are all taken from the status, giving for instance "cannot
      // rename FILE: No space left on device".
      return format("cannot %s %s: %s\n", verbOf(f.action), f.file.c_str(), errorOf(status));
    case Condition::OutputFailed: return format("write error on standard output: %s\n", errorOf(status));
    case Condition::SymbolicLink: return format("ftindex: %s is a symbolic link - refusing to use it\n", f.file.c_str());
    case Condition::CutShort: return "ftindex: " + f.file + " was cut short by another process\n";
    case Condition::InputCutShort: return format("cannot read %s: it was cut short by another process\n", f.name.c_str());
    case Condition::TextFull:
      return format("TEXTFILE is full: the document would take it past %lld bytes\n", ll(f.number));
    case Condition::PostingsFull:
      return format("POSTINGSFILE is full: a block of %lld offsets would take it past %lld bytes\n", ll(f.number),
                    ll(f.other));
    case Condition::NoBlock:
      return format("POSTINGSFILE: damaged - no block of size class %lld at offset %lld\n", ll(f.number), ll(f.where));
    case Condition::NegativeCount:
      return format("POSTINGSFILE: damaged - negative count %lld in the block at offset %lld\n", ll(f.number),
                    ll(f.where));
    case Condition::CountPastEnd:
      return format("POSTINGSFILE: damaged - count %lld in the block at offset %lld runs past the end of the file\n",
                    ll(f.number), ll(f.where));
    case Condition::FreeChainLoops:
      return format("POSTINGSFILE: damaged - free chain of size class %lld loops\n", ll(f.number));
    case Condition::NoWord: return format("POSTINGSFILE: damaged - no word at offset %lld\n", ll(f.where));
    case Condition::FreeBlockOverlaps:
      return format("POSTINGSFILE: damaged - the free block at offset %lld overlaps the list at offset %lld\n",
                    ll(f.where), ll(f.other));
    case Condition::KeyTooLong:
      // The key is written out in full here; only wordsLeftOut shortens it.
      return format("ERROR: key is too long-operation aborted\noffending key:\"%s\"\n", f.key.c_str());
    case Condition::KeyDoesNotFit:
      return format("ERROR: key does not fit in a page-operation aborted\noffending key:\"%s\"\n", f.key.c_str());
    case Condition::PageCorrupted: return format("FetchPage: corrupted Page %lld\n", ll(f.where));
    case Condition::PageOutOfRange:
      // Two lines: the range, whose lower bound is always 1, and then the same line that
      // PageCorrupted gives for that page.
      return format("FetchPage: Pagenum %lld out of range (%d,%lld)\nFetchPage: corrupted Page %lld\n", ll(f.where), 1,
                    ll(f.other), ll(f.where));
    case Condition::PageTooBig:
      return format("FlushPage: page %lld too big: %lld bytes\nexecution aborted\n", ll(f.where), ll(f.number));
    case Condition::IllegalPageType:
      // `number` carries the page type as a character code, hence the cast for %c.
      return format("%s: Illegal PageType:%cin page# %lld - aborting\n", f.operation.c_str(),
                    static_cast<char>(f.number), ll(f.where));
    case Condition::InputUnopened: return format("Error: Cannot Open Input Word File: %s\n", f.name.c_str());
    case Condition::HoldsSeparator:
      return format("Error: %s contains the byte 0x16 that separates documents - not inserted\n", f.name.c_str());
    case Condition::SizeNotReported:
      return format("Error: %s is on %s, a file system that does not report file sizes - not inserted\n",
                    f.name.c_str(), f.detail.c_str());
    case Condition::WordsOverflow:
      return format("Error: %s not inserted: its words would take %s past %lld bytes\n", f.name.c_str(), f.file.c_str(),
                    ll(f.number));
    case Condition::ExpandsPastRatio:
      return format("Error: %s not inserted: as %s it expands to more than %lld times its %lld bytes\n", f.name.c_str(),
                    f.detail.c_str(), ll(f.number), ll(f.other));
    case Condition::ExpandsPastSize:
      return format("Error: %s not inserted: as %s it expands past %lld bytes\n", f.name.c_str(), f.detail.c_str(),
                    ll(f.number));
    case Condition::CompressedTruncated:
      return format("Error: %s not inserted: it ends inside its %s stream\n", f.name.c_str(), f.detail.c_str());
    case Condition::CompressedChecksum:
      return format("Error: %s not inserted: its %s stream fails its checksum\n", f.name.c_str(), f.detail.c_str());
    case Condition::CompressedCorrupt:
      return format("Error: %s not inserted: its %s stream is damaged\n", f.name.c_str(), f.detail.c_str());
    case Condition::CompressedTrailing:
      return format("Error: %s not inserted: the bytes after its %s stream begin no other one\n", f.name.c_str(),
                    f.detail.c_str());
    case Condition::CompressedNeedsMemory:
      // Shifting by 20 divides by 1048576, turning bytes into whole MiB and rounding down:
      // 67108864 shows as 64.
      return format("Error: %s not inserted: its %s stream needs more than %lld MiB of memory to be expanded\n",
                    f.name.c_str(), f.detail.c_str(), ll(f.number >> 20));
    case Condition::ManPageLink:
      return format("ftindex-tool add: skipped %s: a manual page that stands for %s\n", f.name.c_str(), f.detail.c_str());
    case Condition::FormNotRead:
      return format("ftindex-tool add: skipped %s: --types leaves out its form (%s)\n", f.name.c_str(), f.detail.c_str());
    case Condition::NoPdfReader:
      return format("ftindex-tool add: skipped %s: no PDF reader (install poppler-utils)\n", f.name.c_str());
    case Condition::PdfUnreadable:
      return format("Error: %s not inserted: pdftotext could not read it (exit status %lld)\n", f.name.c_str(),
                    ll(f.number));
    case Condition::PdfStalled:
      return format("Error: %s not inserted: pdftotext wrote nothing of it for %lld s\n", f.name.c_str(), ll(f.number));
    case Condition::NotInserted:
      // Conditions that explain themselves by another status must be built with a cause, since it
      // is dereferenced with no fallback. The same holds below wherever whyNotDone or reasonOf is
      // given *status.cause().
      return format("Error: %s - %s not inserted\n", whyNotDone(*status.cause()).c_str(), f.name.c_str());
    case Condition::NotRecorded:
      return format("Error: %s - %s not recorded\n", whyNotDone(*status.cause()).c_str(), f.name.c_str());
    case Condition::NothingChanged: return format("Error: %s - nothing changed\n", whyNotDone(*status.cause()).c_str());
    case Condition::NoDocumentAt: return format("no document of %s begins at offset %lld\n", TEXTFILE, ll(f.where));
    case Condition::RemovedAlready:
      return format("the document at offset %lld of %s is removed already\n", ll(f.where), TEXTFILE);
    case Condition::InUse: return format("ftindex: %s is in use by another process\n", f.file.c_str());
    case Condition::CannotLock: return format("ftindex: cannot lock %s: %s\n", f.file.c_str(), errorOf(status));
    case Condition::Unreadable: return format("ftindex: cannot open %s: %s\n", f.file.c_str(), errorOf(status));
    case Condition::CannotChange: return format("ftindex: cannot write %s: %s\n", f.file.c_str(), errorOf(status));
    case Condition::WriterMustFinish:
      return format("ftindex: %s holds an interrupted change that a writer must finish\n", f.file.c_str());
    case Condition::JournalDamaged:
      // The cause should be a condition that has a phrase. For one without, reasonOf returns whole
      // lines, and their newline would land inside the parentheses.
      return format("ftindex: %s holds an interrupted change whose journal is damaged (%s); ftindex-tool rebuild "
                    "indexes %s anew and removes it\n",
                    f.file.c_str(), reasonOf(*status.cause()).c_str(), TEXTFILE);
    case Condition::JournalStillHot:
      return format("%s holds an interrupted change that could not be undone\n", f.file.c_str());
    case Condition::CannotUndo:
      return format("cannot undo the interrupted change in %s: a file it changed can't be written\n", f.file.c_str());
    case Condition::AlreadyADatabase: return format("ftindex: %s already holds a database\n", f.file.c_str());
    case Condition::RebuildUnfinishable:
      return format("ftindex: %s holds an interrupted rebuild that can't be completed (%s); remove %s to go on with "
                    "the files in place\n",
                    f.file.c_str(), reasonOf(*status.cause()).c_str(), f.name.c_str());
    case Condition::RebuildInterrupted:
      return format("%s holds an interrupted rebuild, which a writer completes first\n", f.file.c_str());
    case Condition::NamesDamagedForRebuild:
      // Built by concatenation because the pieces are already strings; the cause supplies the
      // parentheses, such as "a damaged record at offset 120: ..." for NamesRecordDamaged.
      return "ftindex: " + f.file + " is damaged (" + reasonOf(*status.cause()) +
             "): a rebuild would bring back the documents it marks removed there; ftindex-tool rebuild --salvage "
             "rebuilds without what can't be read\n";
    case Condition::ParmsGivenDiffer:
      return format("the database has parms %lld %s already: --parms is for a new one\n", ll(f.number),
                    f.detail.c_str());
    case Condition::RemovalsUnrecordable:
      return format("%s: a removal it did not record would come back\n", whyNotDone(*status.cause()).c_str());
    case Condition::AdditionsUnrecordable:
      return format("%s: add records in it each document it adds\n", whyNotDone(*status.cause()).c_str());
    case Condition::ParmsNotFound: return "file parms not found\n";
    case Condition::ParmsUnreadable: return "file parms: expected a page size and a growth factor\n";
    case Condition::PageSizeTooSmall: return format("file parms: page size must be at least %lld\n", ll(f.number));
    case Condition::PageSizeTooLarge: return format("file parms: page size must be at most %lld\n", ll(f.number));
    case Condition::GrowthFactorTooSmall: return "ftindex: file parms: growth factor " + f.detail + " violates gf>=1.5\n";
    case Condition::GrowthFactorTooLarge:
      return "ftindex: file parms: growth factor " + f.detail + " violates gf<=1000\n";
    case Condition::NoKeyValues:
      return "the keys of a " + f.detail +
             " database are ordered by their bytes: they have no key values to measure a distance between\n";
    case Condition::UnknownWordFormat:
      return "ftindex: file parms: the word format '" + f.detail +
             "' is not one this build knows (letters, unicode): the database is left as it is\n";
    case Condition::WordsGivenDiffer:
      return "the database's words are " + f.detail + " already: --words is for a new one\n";
    default: break;
  }
  // A reason that arrives by itself, not as a cause, is given its phrase as a line; toString is
  // the last resort. This asks reasonPhrase directly because reasonOf would call linesOf again for
  // a condition without a phrase and never end.
  const std::optional<std::string> phrase = reasonPhrase(status);
  return (phrase ? *phrase : status.toString()) + "\n";
}

// The words of a reason for use inside another message. A phrase comes without a newline, but the
// fallback to linesOf ends with one, so callers that continue the line rely on the condition
// having a phrase.
std::string reasonOf(const Status& reason) {
  std::optional<std::string> phrase = reasonPhrase(reason);
  return phrase ? std::move(*phrase) : linesOf(reason);
}

// The length warning and the verdict are independent: a word that is both too long and common gets
// both, the warning first. A searchable word of normal length gives an empty string.
std::string linesOf(const FilteredWord& word) {
  std::string said;
  if (word.overLong) said = "ERROR in \"search\":  Length of key Exceeds Maximum Allowed\n and key May Be Truncated\n";
  switch (word.verdict) {
    case FilteredWord::Verdict::Searchable: break;
    case FilteredWord::Verdict::Common:
      said += format("\"%s\" is a common word - no searching is done\n", word.word.c_str());
      break;
    case FilteredWord::Verdict::Illegal: said += format("illegal word:|%s|\n", word.word.c_str()); break;
  }
  return said;
}

// Joins the texts in the order of the words, with nothing between them, since each one that is not
// empty ends its own line. No words, or only searchable ones of normal length, give an empty
// string.
std::string linesOf(const std::vector<FilteredWord>& words) {
  std::string said;
  for (const FilteredWord& word : words) said += linesOf(word);
  return said;
}

// Says why a query can't be run. NothingLeft has no cause of its own to tell, so the notes
// gathered on the dropped terms explain it, joined as "nothing is left to search: REASON; REASON".
// Any other error is told by reasonOf and the notes are ignored. For reasons that have a phrase,
// the result carries no newline.
std::string queryRefusal(const Status& error, const std::vector<Status>& notes) {
  if (error.condition() != Condition::NothingLeft) return reasonOf(error);
  std::string said = "nothing is left to search: ";
  for (size_t i = 0; i < notes.size(); ++i) said += (i > 0 ? "; " : "") + reasonOf(notes[i]);
  return said;
}

std::string lineOf(const Notice& notice) {
  // Points into `notice`, which outlives the call; the kinds that do not name a file leave it
  // unused.
  const char* file = notice.file.c_str();
  switch (notice.kind) {
    case Notice::Kind::Creating: return format("Creating %s file...\n", creatingName(notice.file));
    case Notice::Kind::InitializingPostings: return "Initializing Postings File...\n";
    case Notice::Kind::OpenedToRead: return format("No write access on %s - opening for read only\n", file);
    case Notice::Kind::CreatedBesideData:
      return format("ftindex: %s was missing and is created empty beside files that hold data; ftindex-tool "
                    "rebuild makes the index agree with %s again\n",
                    file, TEXTFILE);
    case Notice::Kind::UndidChange: return format("ftindex: undid an interrupted change in %s\n", file);
    case Notice::Kind::FinishedRebuild: return format("ftindex: finished an interrupted rebuild in %s\n", file);
    case Notice::Kind::RemovedLeftover:
      return format("ftindex: removed %s, left by a rebuild that did not finish\n", file);
  }
  // Reached only by a kind that is none of the cases; the caller then gets an empty string to
  // print.
  return {};
}

// The choice is a list of conditions and can't be read off the text: InUse also begins with
// "ftindex: " and yet gives false. A new condition gives false until it is added here.
bool onErrorStream(const Status& status) {
  switch (status.condition()) {
    case Condition::SymbolicLink:
    case Condition::CutShort:
    case Condition::Unreadable:
    case Condition::CannotChange:
    case Condition::WriterMustFinish:
    case Condition::JournalDamaged:
    case Condition::RebuildUnfinishable:
    case Condition::NamesDamagedForRebuild:
    case Condition::GrowthFactorTooSmall:
    case Condition::GrowthFactorTooLarge:
    case Condition::UnknownWordFormat: return true;
    default: return false;
  }
}

// Closes standard output and returns the status to exit with. It belongs at the very end of a run,
// since nothing can be written to that stream afterwards.
int exitAfterClosingOutput(const char* program, int status, int failed) {
  // Buffered output may reach the system only now, so a full device can show up first at this
  // point, after the run has already counted as a success.
  const Status closed = io::closeStandardOutput();
  if (closed.ok()) return status;
  // Goes to standard error because standard output is gone; linesOf has already put the newline at
  // the end.
  std::fprintf(stderr, "%s: %s", program, linesOf(closed).c_str());
  // Only a status from 0 up to just below `failed` is raised to it. With `failed` 2, both 0 and 1
  // become 2, while 3 and -1 are kept, so a run that failed in its own way still reports that.
  return status >= 0 && status < failed ? failed : status;
}

}  // namespace ftindex::messages
