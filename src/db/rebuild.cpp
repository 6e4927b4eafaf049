#include "db/rebuild.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "btree/pagestore.h"
#include "db/changecount.h"
#include "db/commands.h"
#include "db/namestore.h"
#include "postings/blockstore.h"
#include "text/textstore.h"

namespace ftindex {
namespace {

TextStore openText(const io::Directory& at) {
  std::optional<io::File> text = at.openEntry(TEXTFILE, io::File::Mode::ReadOnly);
  if (!text) raise(io::entryFailure(Status::Action::Open, at.pathOf(TEXTFILE), errno));
  return TextStore(io::MappedFile(std::move(*text), io::MappedFile::Access::Read));
}

// The new files of a rebuild: created empty, and removed again unless they were put in place.
// TEXTFILE and DOCNAMES are among them only for a rebuild that compacts.
class NewFiles {
 public:
  explicit NewFiles(const io::Directory& at) : at_(at) {}
  ~NewFiles() {
    if (placing_) return;
    for (const NewFile& file : created_) at_.removeEntry(newName(file.file));
  }
  NewFiles(const NewFiles&) = delete;
  NewFiles& operator=(const NewFiles&) = delete;

  // The new file of `file` (a journal::FileIndex), created where nothing stood before:
  // whatever stood under its name, a rebuild's leftover or a link, goes first.
  io::MappedFile create(int file, io::MappedFile::Access access) {
    at_.removeEntry(newName(file));
    std::optional<io::File> created = at_.openEntry(newName(file), io::File::Mode::CreateNew);
    if (!created) raise(io::entryFailure(Status::Action::Create, at_.pathOf(newName(file)), errno));
    created_.push_back(NewFile{file, {}, 0});
    io::MappedFile mapped(std::move(*created), access);
    created_.back().id = mapped.id();
    return mapped;
  }

  // Puts them in place, the postings first and the tree last (db/renames.h): the tree is where
  // every lookup starts, so its rename is the moment the new index takes over. Each is as large
  // as its file is now, whole and synced.
  void putInPlace() {
    std::vector<NewFile> placed;
    for (const int file : {journal::kPostings, journal::kNames, journal::kText, journal::kTree})
      for (NewFile created : created_)
        if (created.file == file) {
          const std::optional<io::FileFacts> facts = at_.examineEntry(newName(file));
          if (!facts) io::failed(Status::Action::Examine, at_.pathOf(newName(file)));
          created.size = facts->size;
          placed.push_back(created);
        }
    recordRenames(at_, placed);
    placing_ = true;  // from here on the next writer completes what this one leaves
    renameIntoPlace(at_, placed);
  }

 private:
  static std::string newName(int file) { return std::string(kReplaceableFiles[file]) + kRebuildSuffix; }

  const io::Directory& at_;
  std::vector<NewFile> created_;
  bool placing_ = false;
};

// Refuses a symbolic link in the place of a file that the rebuild reads or replaces (every
// rebuild reads TEXTFILE and DOCNAMES): the link may be the user's own arrangement, which a rename
// over it would silently undo, and DOCNAMES read through it would not be the database's.
void refuseLinks(const io::Directory& at) {
  for (const char* name : kReplaceableFiles)
    if (const std::optional<io::FileFacts> facts = at.examineEntry(name); facts && facts->link)
      raise(io::symbolicLink(at.pathOf(name)));
}

// What a rebuild could not read of DOCNAMES.
struct NamesSalvage {
  std::vector<UnreadBytes> unread;
  Status unreadable;
};

// Makes `names` ready for a rebuild: one that check finds damaged is refused, or with `salvage`
// read past its damage; returns what could not be read.
NamesSalvage readNames(NameStore& names, bool salvage) {
  Status why = names.whyDamaged();
  if (why.ok()) return {};
  if (!salvage)
    raise(Status::refused(Status::Condition::NamesDamagedForRebuild, Status::Facts{.file = DOCNAMESFILE})
              .because(std::move(why)));
  if (!names.file().isOpen()) return NamesSalvage{{}, std::move(why)};
  names.salvagePastDamage();
  return NamesSalvage{names.salvageUnread(), Status()};
}

// Where each document that a compaction keeps goes: its offset in the old TEXTFILE and in the new.
using Moves = std::vector<std::pair<TEXTPTR, TEXTPTR>>;

// Writes the documents of `text` that `names` does not mark removed, in order, into `newText`,
// and their records, at their new offsets, into `newNames`; returns where each went. The bytes
// before the first document belong to none and are left out. Each run of documents kept one
// after another goes out in one write from the old file's mapping, of a megabyte at most.
Moves copyLiveDocuments(const TextStore& text, const NameStore& names, io::MappedFile& newText,
                        io::MappedFile& newNames) {
  constexpr int64_t kRun = 1 << 20;
  const DocumentNames records(names);
  std::string recordBytes(kDocRecordsMagic);
  Moves moves;
  int64_t runFrom = 0, runEnd = 0, written = 0;
  auto flush = [&] {
    if (runEnd == runFrom) return;
    newText.writeAt(written, text.file().bytes(runFrom, static_cast<size_t>(runEnd - runFrom)),
                    static_cast<size_t>(runEnd - runFrom));
    written += runEnd - runFrom;
  };
  for (const int64_t start : documentStarts(text)) {
    const TEXTPTR document = static_cast<TEXTPTR>(start);
    if (records.removed(document)) continue;
    const int64_t end = start + 1 + static_cast<int64_t>(documentText(text, document)->size());
    if (start != runEnd || end - runFrom > kRun) {
      flush();
      runFrom = start;
    }
    runEnd = end;
    const TEXTPTR storedAt = static_cast<TEXTPTR>(written + (start - runFrom));
    moves.emplace_back(document, storedAt);
    if (const DocumentRecord* record = records.recordOf(document)) {
      DocumentRecord moved = *record;
      moved.document = storedAt;
      recordBytes += encodeDocumentRecord(moved);
    }
  }
  flush();
  newNames.writeAt(0, recordBytes.data(), recordBytes.size());
  newText.sync();
  newNames.sync();
  return moves;
}

}  // namespace

Result<RebuildProgress> rebuildIndex(const Database& settings, const std::function<void(const Status&)>& refused,
                                     const std::function<void(const RebuildProgress&)>& progress,
                                     RebuildOptions options) {
  const bool compact = options.compact;
  RebuildProgress done;
  Status status = statusOf([&] {
    Database db(settings.parms());
    const io::Directory& at = settings.lock().directory();
    // Another rebuild's renames come first: this one would read files half replaced.
    if (rebuildInterrupted(at))
      raise(Status::refused(Status::Condition::RebuildInterrupted, Status::Facts{.file = at.pathOf(RENAMESFILE)}));
    refuseLinks(at);
    db.text() = openText(at);
    db.names() = openNamesToRead(at);
    const NamesSalvage salvaged = readNames(db.names(), options.salvage);
    NewFiles files(at);
    // A compaction indexes the documents where they lie in the old TEXTFILE, which is mapped
    // already, under the offsets they have in the new one.
    Moves moves;
    if (compact) {
      io::MappedFile text = files.create(journal::kText, io::MappedFile::Access::Write);
      io::MappedFile names = files.create(journal::kNames, io::MappedFile::Access::Write);
      moves = copyLiveDocuments(db.text(), db.names(), text, names);
    }
    const std::vector<int64_t> documents = documentStarts(db.text());
    // What check names as the text that belongs to no document.
    const int64_t skipped = firstDocumentStart(db.text(), documents);
    const int64_t live = std::ranges::count_if(
        documents, [&](int64_t start) { return start >= skipped && !db.names().isRemoved(static_cast<TEXTPTR>(start)); });
    done = RebuildProgress{0, live, 0, db.text().file().size() - skipped, skipped, salvaged.unread, salvaged.unreadable};

    db.postings() = BlockStore(files.create(journal::kPostings, io::MappedFile::Access::Store), db.LISTSIZE());
    initializePostingsFile(db.postings());
    db.tree() = PageStore(files.create(journal::kTree, io::MappedFile::Access::Store), db.PAGESIZE(), db.keyOrder());
    CreateRoot(db.tree());

    auto report = [&](TEXTPTR docStart) {
      done.bytes = docStart - skipped;
      if (progress) progress(done);
      ++done.documents;
    };
    auto storedAt = [&](TEXTPTR document) {
      return std::ranges::lower_bound(moves, document, {}, &std::pair<TEXTPTR, TEXTPTR>::first)->second;
    };
    buildIndex(db, report, refused, compact ? std::function<TEXTPTR(TEXTPTR)>(storedAt) : nullptr);
    done.documents = done.totalDocuments;
    done.bytes = done.totalBytes;
    if (progress) progress(done);

    db.postings().file().sync();
    db.tree().file().sync();
    dbclose(db);
    // Whoever opened the old files opens them again before reading a byte.
    ChangeCount changes;
    changes.open(at);
    if (!changes.raise()) raise(io::entryFailure(Status::Action::Write, changes.path(), errno));
    files.putInPlace();
  });
  if (!status.ok()) return status;
  return done;
}

}  // namespace ftindex
