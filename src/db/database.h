// A database: the directory that holds "parms" and the three files POSTINGSFILE, B-TREE_FILE and
// TEXTFILE, opened for a program's run, and beside them DOCNAMES, the documents' names.
//
// A program owns its database while it uses it: it holds the directory's lock, exclusive to
// change the database and shared to read it (util/dirlock.h), from before any file is created or
// opened. Owning them, it reads B-TREE_FILE and POSTINGSFILE where they lie in their mappings and
// changes them by stores into them. A program may let the lock go between its commands and take
// it again (retakeDatabase): it then finds by CHANGES (db/changecount.h) whether others changed
// the database meanwhile, and opens the files again if they did. The database owns the four
// stores; the console, the tool, the library and the tests open as many databases as they like,
// each in its own directory.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "btree/pagestore.h"
#include "btree/treeinsert.h"
#include "db/changecount.h"
#include "db/journal.h"
#include "db/namestore.h"
#include "db/parms.h"
#include "postings/blockstore.h"
#include "text/textstore.h"
#include "util/dirlock.h"
#include "util/notice.h"
#include "util/status.h"

namespace ftindex {

// How long a program waits for the lock unless it asks for another wait.
inline constexpr std::chrono::milliseconds kDefaultLockWait{10'000};

// What dbopen does with an existing file that it can't open to be changed.
enum class Unwritable {
  OpenToRead,  // opens it to be read, and every change of the database is refused (the console)
  Refuse,      // refuses the database, with nothing touched: for a program that is there to change it
};

// A database open for a program's run: its settings, its lock and its four stores, which the
// layers above read and change through the stores' own interfaces and the operations below. Its
// change count and journal are its own: only the operations of this file that open, change and
// close it reach them. An open database is never moved: its files and its journal refer to each
// other.
class Database {
 public:
  Database() = default;
  // A database with the settings `parms` and no files yet, as a rebuild builds a new index in.
  explicit Database(const Parms& parms) : parms_(parms) {}
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  // Closes it (dbclose).
  ~Database();

  // The settings, fixed once the parameters are loaded (setparms).
  const Parms& parms() const { return parms_; }
  int PAGESIZE() const { return parms_.PAGESIZE; }
  double GF() const { return parms_.GF; }
  // What a word is in this database, and so the order of its tree's keys.
  WordFormat wordFormat() const { return parms_.words; }
  KeyOrder keyOrder() const { return parms_.words == WordFormat::Unicode ? KeyOrder::ByBytes : KeyOrder::ByKeyValue; }
  const CapacityTable& LISTSIZE() const { return parms_.LISTSIZE; }

  // How long taking the lock waits for another program to let it go (lockWaitOf); zero refuses
  // at once.
  std::chrono::milliseconds lockWait() const { return lockWait_; }
  void setLockWait(std::chrono::milliseconds wait) { lockWait_ = wait; }

  // How many times dbopen opened the files: what a program keeps of them beside the Database
  // (the documents by name, say) is to be read again when it grows.
  uint64_t openings() const { return openings_; }

  const io::DirectoryLock& lock() const { return lock_; }
  // Lets the lock go with the files open, between commands; retakeDatabase takes it again.
  void letGoOfLock() { lock_.unlock(); }

  PageStore& tree() { return tree_; }  // B-TREE_FILE
  const PageStore& tree() const { return tree_; }
  BlockStore& postings() { return postings_; }  // POSTINGSFILE
  const BlockStore& postings() const { return postings_; }
  TextStore& text() { return text_; }  // TEXTFILE
  const TextStore& text() const { return text_; }
  NameStore& names() { return names_; }  // DOCNAMES
  const NameStore& names() const { return names_; }

 private:
  friend Status setparms(Database& db, const std::string& dir);
  friend Status lockDatabase(Database& db, const std::string& dir, io::DirectoryLock::Kind kind);
  friend Status dbopen(Database& db, const std::string& dir, const NoticeCallback& opening,
                       const NoticeCallback& repaired, Unwritable unwritable);
  friend Status dbopenReadOnly(Database& db, const std::string& dir);
  friend Status retakeDatabase(Database& db, const std::string& dir, io::DirectoryLock::Kind kind,
                               const NoticeCallback& repaired, Unwritable unwritable);
  friend Status finishInterruptedRebuild(Database& db, const NoticeCallback& repaired);
  friend Status changeWhole(Database& db, const std::function<void()>& change);
  friend void closeFiles(Database& db);
  friend void dbclose(Database& db);

  // Raises the count of changes before a change that another program may have to notice; a
  // change that can't raise it is not made.
  void announceChange();
  // Opens the journal of the files just opened in `dir`, which hold no interrupted change.
  Status openJournal(const std::string& dir);

  Parms parms_;
  std::chrono::milliseconds lockWait_ = kDefaultLockWait;
  uint64_t openings_ = 0;
  io::DirectoryLock lock_;  // declared first, so that it is released after the files are closed
  ChangeCount changes_;     // CHANGES
  PageStore tree_;
  BlockStore postings_;
  TextStore text_;
  NameStore names_;
  Journal journal_;  // JOURNAL, while the files are open to be changed
};

// Every file of a database's directory.
inline constexpr const char* kDatabaseFiles[] = {PARMSFILE, BTREEFILE, POSTINGSFILE, TEXTFILE, DOCNAMESFILE,
                                                  JOURNALFILE, CHANGESFILE};

// The path of file `name` in directory `dir` (the working directory when empty).
inline std::string pathIn(const std::string& dir, const char* name) {
  return dir.empty() ? name : dir + "/" + name;
}

// The longest wait for the lock that a program may ask for, in seconds (over eleven days).
inline constexpr double kLongestLockWait = 1'000'000;

// A wait of `seconds` as Database::lockWait holds it, rounded up to a whole millisecond so that a
// wait that is not zero never becomes none; nullopt unless `seconds` is a number from 0 to
// kLongestLockWait.
std::optional<std::chrono::milliseconds> lockWaitOf(double seconds);

// Loads the parameters of the database in `dir` into PAGESIZE, GF and LISTSIZE (db/parms.h).
Status setparms(Database& db, const std::string& dir);

// Takes the lock of the database in `dir` (the working directory when empty), waiting up to
// db.lockWait(). A lock that another process holds in a conflicting way for all that
// time is in use (Condition::InUse, naming the directory's absolute path).
Status lockDatabase(Database& db, const std::string& dir, io::DirectoryLock::Kind kind);


// Opens the three database files in `dir` to be changed, creating each that is missing with its
// empty content (told to `opening`); a file that exists is never replaced nor emptied, and a new
// one appears whole or not at all. Requires the parameters (setparms); takes the lock exclusively
// unless db holds it. An existing file that can't be written opens read-only with
// Unwritable::OpenToRead (the database is then read-only: firstReadOnly) and refuses the database
// with Unwritable::Refuse (Condition::CannotChange); one that can't be read refuses it either way
// (Condition::Unreadable), before any file is made. DOCNAMES opens to be appended to where it can
// (NameStore::whyNotWritable says why not). Then a change a killed writer left is undone
// (db/journal.h) before anything is read, and told to `repaired`, or, in a database open
// read-only, refused (Condition::WriterMustFinish). What `opening` and `repaired` are told is in
// docs/files.md and docs/reliability.md.
Status dbopen(Database& db, const std::string& dir, const NoticeCallback& opening = {},
              const NoticeCallback& repaired = {}, Unwritable unwritable = Unwritable::OpenToRead);

// Takes the lock of `db`, opened by dbopen in `dir` and let go since (letGoOfLock), again
// as `kind`, waiting as lockDatabase does and refusing as it does. When another program changed
// the database meanwhile (CHANGES), the lock is taken exclusively, whatever `kind`, and the files
// are closed and opened again as dbopen opens them, telling nothing but to `repaired` (an undone
// change, a file created beside data), before anything is read. A failure to open them again
// leaves `db` without files.
Status retakeDatabase(Database& db, const std::string& dir, io::DirectoryLock::Kind kind,
                      const NoticeCallback& repaired = {}, Unwritable unwritable = Unwritable::OpenToRead);

// Pauses a program that let the lock go with work still to do, for a millisecond, before it takes
// the lock again (retakeDatabase): a program waiting for the lock tries every half millisecond,
// and would otherwise seldom find it free.
void giveWaitersATurn();

// The first of POSTINGSFILE, B-TREE_FILE and TEXTFILE of `db` that is open to be read only, or
// null when all three can be changed.
const char* firstReadOnly(const Database& db);

// The reason a change is refused when `file` is open to be read only (Condition::OpenReadOnly).
Status openReadOnly(const char* file);

// Ok when `db` can be changed; otherwise refused, Condition::NothingChanged because the first file
// that is open read-only (firstReadOnly) is (Condition::OpenReadOnly).
Status changeable(const Database& db);

// Loads the parameters of `dir`, takes the lock shared (unless db holds it) and opens the three
// files to be read. Nothing is created or written: a missing file is "cannot open FILE: ...",
// except DOCNAMES, without which no document has a name. A database that holds a change a killed
// writer left unfinished is refused (Condition::WriterMustFinish): only a writer may undo it.
Status dbopenReadOnly(Database& db, const std::string& dir);

// Undoes the change a killed writer left unfinished in the database in `dir`, whose pages are of
// `pageSize` bytes, if it holds one, with the files opened as they are for that alone, and tells
// `repaired` so (Notice::Kind::UndidChange). A journal that can't be trusted (db/journal.h) is not
// applied and nothing is written: Condition::JournalDamaged, because of the reason. dbopen calls
// it before anything else; a program that replaces files rather than opening them (rebuild) calls
// it itself. REQUIRES: the lock, held exclusively.
Status undoInterruptedChange(const io::Directory& at, int pageSize, const NoticeCallback& repaired = {});

// Completes the renames of a rebuild that was stopped while it put its files in place, and
// removes what rebuilds stopped earlier left, each told to `repaired` (db/renames.h), raising the
// change count of `db` first. dbopen calls it before anything else; so does a rebuild, before it
// reads TEXTFILE. REQUIRES: db's lock, held exclusively.
Status finishInterruptedRebuild(Database& db, const NoticeCallback& repaired = {});

// Runs `change`, which changes the database opened by dbopen, as one transaction: all of it or
// nothing. When it raises (a failed write, damage met midway, a refusal), every file is put back
// byte for byte as it was before, and its error is returned; so it is when it is killed, by the
// next writer. B-TREE_FILE and POSTINGSFILE grow in steps ahead of what they hold meanwhile, and
// are cut back to their exact sizes before the transaction ends. Within another transaction,
// `change` is a part of that one, which makes it whole or undoes it. A database open read-only is
// refused, unchanged (changeable).
Status changeWhole(Database& db, const std::function<void()>& change);

// Status::cutShort when B-TREE_FILE is now shorter than this program left it, else ok. A cut
// within a page leaves zeros where the page was, which a command would take for entries or for
// damage: a program that runs many commands asks whenever it takes the lock again (one fstat).
Status treeCutShort(const Database& db);

// The fatal error `met`, which ended a command on `db`, or Status::cutShort for the first of
// B-TREE_FILE, POSTINGSFILE and TEXTFILE that is now shorter than this program left it: what
// looked like damage (a page of zeros past the cut) was another process's cut. Asks the system
// once for each file, and only for a fatal error.
Status cutShortOr(const Database& db, Status met);

// DOCNAMES in directory `at` opened to be read; a store without records where it can't be.
NameStore openNamesToRead(const io::Directory& at);

// Closes POSTINGSFILE, B-TREE_FILE, TEXTFILE and DOCNAMES, in that order, and the journal,
// leaving its file; the lock stays held.
void closeFiles(Database& db);

// Closes the files (closeFiles), then releases the lock. JOURNAL is removed (unless it is hot)
// only under the lock held exclusively, which a program that let it go takes again for that,
// waiting as lockDatabase does; without it the file stays for the next writer.
void dbclose(Database& db);

// Inserts word `Key` occurring in the document at `TextOffset` into the tree of `db`, whose
// posting lists take the document (btree/treeinsert.h).
Status InsertTree(Database& db, std::string_view Key, TEXTPTR TextOffset);

// Inserts `keys` in order, as InsertTree one after another would, each occurring in the document
// at `TextOffset`; each insertion's status goes to `inserted`, in order (btree/insertpipeline.h).
void insertKeys(Database& db, std::span<const std::string_view> keys, TEXTPTR TextOffset,
                const std::function<void(const Status&)>& inserted);

// For as long as it lives, one command that changes the index: B-TREE_FILE and POSTINGSFILE grow
// in steps ahead of what they hold, and on every path out of the command they are cut back to
// their exact sizes.
class GrowInSteps {
 public:
  explicit GrowInSteps(Database& db) : db_(db) {
    db_.tree().file().allocateAhead(true);
    db_.postings().file().allocateAhead(true);
  }
  ~GrowInSteps() {
    db_.tree().file().allocateAhead(false);
    db_.postings().file().allocateAhead(false);
  }
  GrowInSteps(const GrowInSteps&) = delete;
  GrowInSteps& operator=(const GrowInSteps&) = delete;

 private:
  Database& db_;
};

}  // namespace ftindex
