#include "db/database.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "btree/insertpipeline.h"
#include "db/rebuild.h"
#include "db/renames.h"
#include "postings/postinglist.h"
#include "util/contenthash.h"

namespace ftindex {
namespace {

using Access = io::MappedFile::Access;

// What no transaction of a database with pages of `pageSize` bytes can start below
// (db/journalformat.h).
journal::Floors floorsOf(int pageSize) {
  return {pageSize, kPostingsHeaderSize, 0, static_cast<int64_t>(kDocRecordsMagic.size())};
}

// io::symbolicLink when the side file `name` in `at` is a link: opened only when it is needed
// (JOURNAL, whose state is read from it, and CHANGES, written at the first change), each is
// looked at by its name first, so that a link is refused before anything else.
Status linkIn(const io::Directory& at, const char* name) {
  const std::optional<io::FileFacts> facts = at.examineEntry(name);
  return facts && facts->link ? io::symbolicLink(at.pathOf(name)) : Status();
}

// The journal of the interrupted change in `dir` can't be trusted, for the reason `why`: nothing
// is written, since undoing what can't be trusted could destroy the database, and rebuild is the
// way on.
Status damagedJournal(const std::string& dir, Status why) {
  return Status::corrupted(Status::Condition::JournalDamaged, Status::Facts{.file = io::directoryName(dir)})
      .because(std::move(why));
}

// The posting lists of a database, as insertion asks for them.
class DatabasePostings : public PostingLists {
 public:
  explicit DatabasePostings(BlockStore& store) : store_(store) {}
  Result<POSTINGSPTR> create(TEXTPTR TextOffset) override { return CreatePosting(store_, TextOffset); }
  Status append(POSTINGSPTR* pptr, TEXTPTR TextOffset) override {
    return UpdatePostingsFile(store_, pptr, TextOffset);
  }
  void prefetch(POSTINGSPTR pptr) const override { prefetchBlock(store_, pptr); }
  void prefetchAppend(POSTINGSPTR pptr) const override { prefetchNextSlot(store_, pptr); }

 private:
  BlockStore& store_;
};

// A file of the database that exists but can't be read, for the system's `error`: it keeps the
// program from starting, before any file is touched.
Status unreadable(const std::string& path, int error) {
  return Status::ioError(Status::Condition::Unreadable, Status::Facts{.file = path, .systemError = error});
}

// A database file as the open found it: open to be changed, open to be read because the system
// refuses to let it be written, or missing.
struct FoundFile {
  std::optional<io::File> file;  // none for a missing file
  int writeError = 0;            // why it can't be opened to be changed; 0 when it can
  bool missing() const { return !file; }
  bool readOnly() const { return file && writeError != 0; }
};

// Finds the database file `name` in directory `at`. Only a file that does not exist is found
// missing: one that can't be written is opened to be read, and one that can't be read (or is no
// regular file) is raised (unreadable); a symbolic link is refused, since a change through it
// would land outside the directory. Nothing is created here, so that nothing is until every
// file was found.
FoundFile findFile(const io::Directory& at, const char* name) {
  const std::string path = at.pathOf(name);
  if (std::optional<io::File> f = at.openEntry(name, io::File::Mode::Update)) return FoundFile{std::move(f), 0};
  const int writeError = errno;
  if (writeError == ENOENT) return FoundFile{};
  if (writeError == ELOOP) raise(io::symbolicLink(path));
  std::optional<io::File> f = at.openEntry(name, io::File::Mode::ReadOnly);
  if (!f && errno == ELOOP) raise(io::symbolicLink(path));
  if (!f) raise(unreadable(path, errno));
  const std::optional<io::FileFacts> facts = f->examine();
  if (!facts || !facts->regular) raise(unreadable(path, writeError));
  return FoundFile{std::move(f), writeError};
}

// The store of the index file `name` in `at` as `found` found it: mapped as it is, to be changed
// or, told to `opening`, only read; or, for a missing file, told to `opening` and created with what
// `initialize` writes into it. A new file's content is written under a temporary name and renamed
// into place once whole, so that a crash meanwhile leaves no file rather than a part of one
// (which every later run would take for a damaged file).
template <typename Store, typename Initialize>
void openOrCreate(Store& store, const io::Directory& at, const char* name, FoundFile& found,
                  const NoticeCallback& opening, Initialize initialize) {
  if (found.readOnly()) {
    if (opening) opening(Notice{Notice::Kind::OpenedToRead, name});
    store = initialize(io::MappedFile(std::move(*found.file), Access::Read), false);
    return;
  }
  if (!found.missing()) {
    store = initialize(io::MappedFile(std::move(*found.file), Access::Store), false);
    return;
  }
  if (opening) opening(Notice{Notice::Kind::Creating, name});
  const std::string path = at.pathOf(name);
  const std::string partial = std::string(name) + ".new";
  at.removeEntry(partial);  // what a creation stopped before its rename left
  std::optional<io::File> f = at.openEntry(partial, io::File::Mode::CreateNew);
  if (!f) raise(io::entryFailure(Status::Action::Create, path, errno));
  try {
    store = initialize(io::MappedFile(std::move(*f), Access::Store), true);
  } catch (const StatusError&) {
    store = Store();
    at.removeEntry(partial);
    throw;
  }
  store = Store();
  if (!at.renameEntry(partial, name) || !(f = at.openEntry(name, io::File::Mode::Update)))
    raise(io::entryFailure(Status::Action::Create, path, errno));
  store = initialize(io::MappedFile(std::move(*f), Access::Store), false);
}

// TEXTFILE as `found` found it. One that can't be written is told as the creation of one that
// could not be made, and opened to be read; it is never emptied.
TextStore openText(FoundFile& found, const io::Directory& at, const NoticeCallback& opening) {
  if (found.readOnly()) {
    if (opening) opening(Notice{Notice::Kind::Creating, TEXTFILE});
    if (opening) opening(Notice{Notice::Kind::OpenedToRead, TEXTFILE});
    return TextStore(io::MappedFile(std::move(*found.file), Access::Read));
  }
  if (!found.missing()) return TextStore(io::MappedFile(std::move(*found.file), Access::Write));
  if (opening) opening(Notice{Notice::Kind::Creating, TEXTFILE});
  std::optional<io::File> created = at.openEntry(TEXTFILE, io::File::Mode::CreateNew);
  if (!created) raise(io::entryFailure(Status::Action::Create, at.pathOf(TEXTFILE), errno));
  return TextStore(io::MappedFile(std::move(*created), Access::Write));
}

// DOCNAMES in `at` as a regular file, or nullopt with errno telling why: EINVAL for a file that
// is not a regular one, ELOOP for a symbolic link.
std::optional<io::File> openNamesFile(const io::Directory& at, io::File::Mode mode) {
  std::optional<io::File> file = at.openEntry(DOCNAMESFILE, mode);
  if (!file) return std::nullopt;
  std::optional<io::FileFacts> facts = file->examine();
  if (facts && facts->regular) return file;
  errno = EINVAL;
  return std::nullopt;
}

}  // namespace

NameStore openNamesToRead(const io::Directory& at) {
  std::optional<io::File> f = openNamesFile(at, io::File::Mode::ReadOnly);
  if (f) return NameStore(io::MappedFile(std::move(*f), Access::Read));
  if (errno == ENOENT) return NameStore();
  return NameStore::unopened(errno);
}

namespace {

// What a document converted from an old DOCNAMES is known by: the size and the content hash of
// its text in TEXTFILE, which are what its insertion would have recorded of the bytes stored.
// The rest is unknown, and so is all of it for an offset where no document starts.
DocumentFacts factsInText(const TextStore& text, TEXTPTR document) {
  const std::optional<std::string_view> stored = documentText(text, document);
  if (!stored) return DocumentFacts{};
  return DocumentFacts{.size = static_cast<int64_t>(stored->size()), .hash = contentHash(*stored)};
}

// What replaces DOCNAMES before anything is written to it: the magic alone for a missing or
// empty file, the converted records of one in the old format; nullopt when it stays as it is.
std::optional<std::string> replacementOf(const NameStore& names, bool missing, const TextStore& text) {
  if (missing || names.file().size() == 0) return std::string(kDocRecordsMagic);
  // A damaged old file is kept as it is, for a repair: converting it would drop what follows the
  // damage.
  if (!isOldFormat(names.bytes()) || decodeDocNames(names.bytes()).damage) return std::nullopt;
  return convertedDocNames(names.bytes(), [&](TEXTPTR document) { return factsInText(text, document); });
}

// DOCNAMES to be appended to, created or converted first where it must be; where it can't be
// written, or converted, it is opened to be read, or not at all, and the store says why
// (whyNotWritable). A new or converted file appears whole or not at all (replaceDocNames), after
// `beforeReplacing`.
NameStore openNames(const io::Directory& at, const TextStore& text, const std::function<void()>& beforeReplacing) {
  std::optional<io::File> f = openNamesFile(at, io::File::Mode::Update);
  const bool missing = !f && errno == ENOENT;
  if (!f && errno == ELOOP) raise(io::symbolicLink(at.pathOf(DOCNAMESFILE)));
  if (!f && !missing) return openNamesToRead(at);
  NameStore names = f ? NameStore(io::MappedFile(std::move(*f), Access::Write)) : NameStore();
  const std::optional<std::string> replacement = replacementOf(names, missing, text);
  if (!replacement) return names;
  names.file().close();
  try {
    beforeReplacing();
    replaceDocNames(at, *replacement);
  } catch (const StatusError&) {
    return openNamesToRead(at);  // not converted: whyNotWritable says so to the first change
  }
  f = openNamesFile(at, io::File::Mode::Update);
  return f ? NameStore(io::MappedFile(std::move(*f), Access::Write)) : openNamesToRead(at);
}

io::MappedFile openToRead(const io::Directory& at, const char* name) {
  std::optional<io::File> file = at.openEntry(name, io::File::Mode::ReadOnly);
  if (!file) raise(io::entryFailure(Status::Action::Open, at.pathOf(name), errno));
  return io::MappedFile(std::move(*file), Access::Read);
}

}  // namespace

Status setparms(Database& db, const std::string& dir) {
  Result<Parms> parms = readParms(dir);
  if (!parms.ok()) return parms.status();
  db.parms_ = *parms;
  return Status();
}

// A database that dbopen did not open is no other program's.
void Database::announceChange() {
  if (changes_.isOpen() && !changes_.raise()) raise(io::entryFailure(Status::Action::Write, changes_.path(), errno));
}

// The files hold no interrupted change: a writer undoes one before it opens them
// (undoInterruptedChange), under the lock it holds since.
Status Database::openJournal(const std::string& dir) {
  if (Status opened = journal_.open(lock_.directory()); !opened.ok()) return opened;
  auto opened = [](io::MappedFile& file) { return file.isOpen() ? &file : nullptr; };
  journal_.keep({opened(tree_.file()), opened(postings_.file()), opened(text_.file()), opened(names_.file())});
  journal_.announceTo(&changes_);
  if (!journal_.hot()) return Status();
  return damagedJournal(dir, Status::corrupted(Status::Condition::JournalLeftByOther));
}

namespace {

// In use when another process held the lock of `dir` for the whole wait, or why it could not be
// taken.
Status lockTaken(io::DirectoryLock::Result taken, const std::string& dir) {
  switch (taken) {
    case io::DirectoryLock::Result::Held: return Status();
    case io::DirectoryLock::Result::InUse:
      return Status::inUse(Status::Condition::InUse, Status::Facts{.file = io::directoryName(dir)});
    case io::DirectoryLock::Result::Failed: break;
  }
  return Status::ioError(Status::Condition::CannotLock,
                         Status::Facts{.file = io::directoryName(dir), .systemError = errno});
}

}  // namespace

std::optional<std::chrono::milliseconds> lockWaitOf(double seconds) {
  if (!(seconds >= 0 && seconds <= kLongestLockWait)) return std::nullopt;  // NaN included
  return std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(seconds));
}

Status lockDatabase(Database& db, const std::string& dir, io::DirectoryLock::Kind kind) {
  return lockTaken(db.lock_.acquire(dir, kind, db.lockWait()), dir);
}

namespace {

// What a program that can't change the database says of a change a killed writer left in it.
Status writerMustFinish(const std::string& dir) {
  return Status::refused(Status::Condition::WriterMustFinish, Status::Facts{.file = io::directoryName(dir)});
}

// What a program that can't change the database in `dir`, whose pages are of `pageSize` bytes,
// says of the journal of a killed writer there: that a writer must finish the change, or that
// none can, since the journal is damaged.
Status interruptedForReaders(const io::Directory& at, const std::string& dir, int pageSize) {
  if (Status link = linkIn(at, JOURNALFILE); !link.ok()) return link;
  if (Journal::stateAt(at) == journal::State::Damaged)
    return damagedJournal(dir, Journal::whyDamagedAt(at));
  Status checked = statusOf([&] {
    io::MappedFile files[journal::kFiles];
    for (int i = 0; i < journal::kFiles; ++i)
      if (std::optional<io::File> f = at.openEntry(kReplaceableFiles[i], io::File::Mode::ReadOnly))
        files[i] = io::MappedFile(std::move(*f), Access::Read);
    raiseUnlessOk(Journal::checkAt(at, {&files[0], &files[1], &files[2], &files[3]}, floorsOf(pageSize)));
  });
  return checked.code() == Status::Code::Corrupted ? damagedJournal(dir, checked) : writerMustFinish(dir);
}

// For a program that must be able to change the database, an existing file it can't write, for
// the system's `error`, before any file is touched.
Status cannotChange(const std::string& path, int error) {
  return Status::refused(Status::Condition::CannotChange, Status::Facts{.file = path, .systemError = error});
}

// The three index files of `dir` as the open finds them, in the order they are opened.
struct FoundFiles {
  FoundFile postings, tree, text;

  explicit FoundFiles(const io::Directory& at)
      : postings(findFile(at, POSTINGSFILE)), tree(findFile(at, BTREEFILE)), text(findFile(at, TEXTFILE)) {}

  // Each with its name, in that order.
  std::array<std::pair<const char*, const FoundFile*>, 3> named() const {
    return {{{POSTINGSFILE, &postings}, {BTREEFILE, &tree}, {TEXTFILE, &text}}};
  }

  // True when one of them can't be written.
  bool anyReadOnly() const { return postings.readOnly() || tree.readOnly() || text.readOnly(); }
};

// For a program that must be able to change the database: refuses the first existing file it
// can't write, DOCNAMES last.
void refuseUnlessWritable(const io::Directory& at, const FoundFiles& found) {
  for (const auto& [name, file] : found.named())
    if (file->readOnly()) raise(cannotChange(at.pathOf(name), file->writeError));
  if (const FoundFile docnames = findFile(at, DOCNAMESFILE); docnames.readOnly())
    raise(cannotChange(at.pathOf(DOCNAMESFILE), docnames.writeError));
}

// Tells `repaired` of each index file that was missing and is created empty beside files that
// hold data: the index then disagrees with TEXTFILE until it is rebuilt. A file holds data when it
// is longer than a new one; a key of the one page of a young tree has a posting list and comes
// from a document, so the other two tell.
void noteCreatedBesideData(const Database& db, const FoundFiles& found, const NoticeCallback& repaired) {
  const bool holdsData = db.postings().file().size() > kPostingsHeaderSize || db.tree().file().size() > db.PAGESIZE() ||
                         db.text().file().size() > 0;
  if (!holdsData || !repaired) return;
  for (const auto& [name, file] : found.named())
    if (file->missing()) repaired(Notice{Notice::Kind::CreatedBesideData, name});
}

}  // namespace

const char* firstReadOnly(const Database& db) {
  if (!db.postings().file().writable()) return POSTINGSFILE;
  if (!db.tree().file().writable()) return BTREEFILE;
  if (!db.text().writable()) return TEXTFILE;
  return nullptr;
}

Status openReadOnly(const char* file) {
  return Status::refused(Status::Condition::OpenReadOnly, Status::Facts{.file = file});
}

Status changeable(const Database& db) {
  const char* file = firstReadOnly(db);
  if (!file) return Status();
  return Status::refused(Status::Condition::NothingChanged).because(openReadOnly(file));
}

Status dbopen(Database& db, const std::string& dir, const NoticeCallback& opening, const NoticeCallback& repaired,
              Unwritable unwritable) {
  if (!db.lock().held())
    if (Status locked = lockDatabase(db, dir, io::DirectoryLock::Kind::Exclusive); !locked.ok()) return locked;
  const io::Directory& at = db.lock().directory();
  if (Status link = linkIn(at, CHANGESFILE); !link.ok()) return link;
  if (!db.changes_.isOpen()) db.changes_.open(at);
  ++db.openings_;
  if (Status finished = finishInterruptedRebuild(db, repaired); !finished.ok()) return finished;
  bool readOnly = false;
  Status opened = statusOf([&] {
    FoundFiles found(at);
    if (unwritable == Unwritable::Refuse) refuseUnlessWritable(at, found);
    readOnly = found.anyReadOnly();
    // A change a killed writer left is undone before anything is created or converted, since the
    // journal was made over the files as they are; a program that can't change the database
    // can't undo it either, and touches nothing.
    if (Journal::stateAt(at) != journal::State::None) {
      if (readOnly) raise(interruptedForReaders(at, dir, db.PAGESIZE()));
      raiseUnlessOk(undoInterruptedChange(at, db.PAGESIZE(), repaired));
    }
    if (found.postings.missing() || found.tree.missing() || found.text.missing()) db.announceChange();
    openOrCreate(db.postings(), at, POSTINGSFILE, found.postings, opening,
                 [&](io::MappedFile&& file, bool fresh) {
                   BlockStore store(std::move(file), db.LISTSIZE());
                   if (fresh) {
                     if (opening) opening(Notice{Notice::Kind::InitializingPostings, POSTINGSFILE});
                     initializePostingsFile(store);
                   }
                   return store;
                 });
    openOrCreate(db.tree(), at, BTREEFILE, found.tree, opening,
                 [&](io::MappedFile&& file, bool fresh) {
                   PageStore store(std::move(file), db.PAGESIZE(), db.keyOrder());
                   if (fresh) CreateRoot(store);
                   return store;
                 });
    db.text() = openText(found.text, at, opening);
    noteCreatedBesideData(db, found, repaired);
    db.names() = readOnly ? openNamesToRead(at) : openNames(at, db.text(), [&] { db.announceChange(); });
  });
  if (!opened.ok() || readOnly) return opened;
  return db.openJournal(dir);
}

Status dbopenReadOnly(Database& db, const std::string& dir) {
  if (Status parms = setparms(db, dir); !parms.ok()) return parms;
  if (!db.lock().held())
    if (Status locked = lockDatabase(db, dir, io::DirectoryLock::Kind::Shared); !locked.ok()) return locked;
  const io::Directory& at = db.lock().directory();
  if (rebuildInterrupted(at)) return writerMustFinish(dir);
  if (Journal::stateAt(at) != journal::State::None) return interruptedForReaders(at, dir, db.PAGESIZE());
  return statusOf([&] {
    db.postings() = BlockStore(openToRead(at, POSTINGSFILE), db.LISTSIZE());
    db.tree() = PageStore(openToRead(at, BTREEFILE), db.PAGESIZE(), db.keyOrder());
    db.text() = TextStore(openToRead(at, TEXTFILE));
    db.names() = openNamesToRead(at);
  });
}

void giveWaitersATurn() {
  constexpr timespec pause{0, 1'000'000};
  ::nanosleep(&pause, nullptr);
}

Status retakeDatabase(Database& db, const std::string& dir, io::DirectoryLock::Kind kind,
                      const NoticeCallback& repaired, Unwritable unwritable) {
  if (Status taken = lockTaken(db.lock_.retake(kind, db.lockWait()), dir); !taken.ok()) return taken;
  if (!db.changes_.changedElsewhere()) {
    // JOURNAL is removed by whichever program closes the database last under the lock; a writer
    // that finds it gone or replaced makes its transactions in the file now there.
    if (!db.lock().exclusive() || !db.journal_.isOpen() || db.journal_.current()) return Status();
    db.journal_.closeKeepingFile();
    return db.openJournal(dir);
  }
  // Opening the files again may undo or complete what a killed writer left, which only a writer
  // may do; nobody else changes them meanwhile.
  if (!db.lock().exclusive())
    if (Status taken = lockTaken(db.lock_.retake(io::DirectoryLock::Kind::Exclusive, db.lockWait()), dir); !taken.ok())
      return taken;
  closeFiles(db);
  Status opened = dbopen(db, dir, {}, repaired, unwritable);
  db.changes_.changedElsewhere();  // the count as this open left it is the one seen
  return opened;
}

Status finishInterruptedRebuild(Database& db, const NoticeCallback& repaired) {
  const io::Directory& at = db.lock().directory();
  if (!db.changes_.isOpen()) db.changes_.open(at);
  return ftindex::finishInterruptedRebuild(at, [&] { db.announceChange(); }, repaired);
}

Status undoInterruptedChange(const io::Directory& at, int pageSize, const NoticeCallback& repaired) {
  if (Status link = linkIn(at, JOURNALFILE); !link.ok()) return link;
  const journal::State state = Journal::stateAt(at);
  if (state == journal::State::None) return Status();
  if (state == journal::State::Damaged) return damagedJournal(at.path(), Journal::whyDamagedAt(at));
  auto openToChange = [&](int file, Access access) {
    std::optional<io::File> f = at.openEntry(kReplaceableFiles[file], io::File::Mode::Update);
    return f ? io::MappedFile(std::move(*f), access) : io::MappedFile();
  };
  return statusOf([&] {
    io::MappedFile files[] = {openToChange(journal::kTree, Access::Store), openToChange(journal::kPostings, Access::Store),
                              openToChange(journal::kText, Access::Write), openToChange(journal::kNames, Access::Write)};
    ChangeCount changes;
    changes.open(at);
    Journal journal;
    raiseUnlessOk(journal.open(at));
    auto opened = [](io::MappedFile& file) { return file.isOpen() ? &file : nullptr; };
    journal.keep({opened(files[0]), opened(files[1]), opened(files[2]), opened(files[3])});
    journal.announceTo(&changes);
    if (Status undone = journal.undoInterrupted(floorsOf(pageSize)); !undone.ok())
      raise(undone.code() == Status::Code::Corrupted ? damagedJournal(at.path(), undone) : undone);
    journal.close();
    if (repaired) repaired(Notice{Notice::Kind::UndidChange, io::directoryName(at.path())});
  });
}

Status changeWhole(Database& db, const std::function<void()>& change) {
  if (Status refused = changeable(db); !refused.ok()) return refused;
  if (db.journal_.inTransaction()) return statusOf(change);  // a part of a larger one, which owns it
  GrowInSteps steps(db);
  return statusOf([&] {
    db.journal_.begin();
    try {
      change();
      db.journal_.commit();
    } catch (...) {
      db.journal_.rollback();
      db.names().reread();
      throw;
    }
  });
}

Status treeCutShort(const Database& db) {
  return db.tree().file().cutShort() ? Status::cutShort(db.tree().file().name()) : Status();
}

Status cutShortOr(const Database& db, Status met) {
  if (met.ok()) return met;
  for (const io::MappedFile* file : {&db.tree().file(), &db.postings().file(), &db.text().file()})
    if (file->isOpen() && file->cutShort()) return Status::cutShort(file->name());
  return met;
}

void closeFiles(Database& db) {
  db.journal_.closeKeepingFile();
  db.postings().file().close();
  db.tree().file().close();
  db.text().file().close();
  db.names().file().close();
}

void dbclose(Database& db) {
  if (db.journal_.isOpen() && db.lock().opened() && !db.lock().exclusive())
    db.lock_.retake(io::DirectoryLock::Kind::Exclusive, db.lockWait());
  if (db.lock().exclusive()) db.journal_.close();
  closeFiles(db);
  db.changes_.close();
  db.lock_.release();
}

Database::~Database() { dbclose(*this); }

Status InsertTree(Database& db, std::string_view Key, TEXTPTR TextOffset) {
  DatabasePostings lists(db.postings());
  return InsertTree(db.tree(), lists, Key, TextOffset);
}

void insertKeys(Database& db, std::span<const std::string_view> keys, TEXTPTR TextOffset,
                const std::function<void(const Status&)>& inserted) {
  DatabasePostings lists(db.postings());
  InsertionPipeline(db.tree(), lists).insertAll(keys, TextOffset, inserted);
}

}  // namespace ftindex
