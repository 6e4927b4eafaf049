#include "db/rebuild.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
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

// Raises "cannot WHAT PATH: <system error>".
[[noreturn]] void cannot(const char* what, const std::string& path) {
  const int error = errno;
  raise(Status::ioError(format("cannot %s %s: %s\n", what, path.c_str(), std::strerror(error)), path, error));
}

TextStore openText(const std::string& dir) {
  const std::string path = pathIn(dir, TEXTFILE);
  std::optional<io::File> text = io::File::open(path, io::File::Mode::ReadOnly);
  if (!text) cannot("open", path);
  return TextStore(io::MappedFile(std::move(*text), io::MappedFile::Access::Read));
}

// Makes the renames themselves durable. Some file systems refuse to sync a directory; the renames
// are then as durable as that file system makes them, which is all that can be had.
void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The new files of a rebuild: created empty, and removed again unless they were put in place.
// TEXTFILE and DOCNAMES are among them only for a rebuild that compacts.
class NewFiles {
 public:
  explicit NewFiles(const std::string& dir) : dir_(dir) {}
  ~NewFiles() {
    if (placed_) return;
    for (const char* name : created_) std::remove(newPath(name).c_str());
  }
  NewFiles(const NewFiles&) = delete;
  NewFiles& operator=(const NewFiles&) = delete;

  io::MappedFile create(const char* name, io::MappedFile::Access access) {
    const std::string path = newPath(name);
    std::optional<io::File> file = io::File::open(path, io::File::Mode::Create);
    if (!file) cannot("create", path);
    created_.push_back(name);
    return io::MappedFile(std::move(*file), access);
  }

  // The postings go first and the tree last: the tree is where every lookup starts, so its rename
  // is the moment the new index takes over. A crash in between leaves the new tree, whole and
  // synced, beside the old one without new postings beside it: readers refuse such a database,
  // and the next writer to open it completes the renames (dbopen).
  void putInPlace() {
    for (const char* name : {POSTINGSFILE, DOCNAMESFILE, TEXTFILE, BTREEFILE})
      if (std::ranges::find(created_, std::string_view(name), [](const char* c) { return std::string_view(c); }) !=
          created_.end())
        renameOver(newPath(name), pathIn(dir_, name));
    placed_ = true;
    syncDirectory(dir_);
  }

 private:
  std::string newPath(const char* name) const { return pathIn(dir_, name) + REBUILDSUFFIX; }

  static void renameOver(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) cannot("rename", from + " to " + to);
  }

  std::string dir_;
  std::vector<const char*> created_;
  bool placed_ = false;
};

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

Result<RebuildProgress> rebuildIndex(const Database& settings, const std::string& dir,
                                     const std::function<void(const Status&)>& refused,
                                     const std::function<void(const RebuildProgress&)>& progress, bool compact) {
  RebuildProgress done;
  Status status = statusOf([&] {
    Database db;
    db.PAGESIZE = settings.PAGESIZE;
    db.GF = settings.GF;
    db.LISTSIZE = settings.LISTSIZE;
    db.text = openText(dir);
    db.names = openNamesToRead(pathIn(dir, DOCNAMESFILE));
    NewFiles files(dir);
    // A compaction indexes the documents where they lie in the old TEXTFILE, which is mapped
    // already, under the offsets they have in the new one.
    Moves moves;
    if (compact) {
      io::MappedFile text = files.create(TEXTFILE, io::MappedFile::Access::Write);
      io::MappedFile names = files.create(DOCNAMESFILE, io::MappedFile::Access::Write);
      moves = copyLiveDocuments(db.text, db.names, text, names);
    }
    const std::vector<int64_t> documents = documentStarts(db.text);
    // What check names as the text that belongs to no document.
    const int64_t skipped = firstDocumentStart(db.text, documents);
    const int64_t live = std::ranges::count_if(
        documents, [&](int64_t start) { return start >= skipped && !db.names.isRemoved(static_cast<TEXTPTR>(start)); });
    done = RebuildProgress{0, live, 0, db.text.file().size() - skipped, skipped};

    db.postings = BlockStore(files.create(POSTINGSFILE, io::MappedFile::Access::Store), db.LISTSIZE);
    initializePostingsFile(db.postings);
    db.tree = PageStore(files.create(BTREEFILE, io::MappedFile::Access::Store), db.PAGESIZE);
    CreateRoot(db.tree);

    auto report = [&](TEXTPTR docStart) {
      done.bytes = docStart - skipped;
      if (progress) progress(done);
      ++done.documents;
    };
    auto storedAt = [&](TEXTPTR document) {
      return std::ranges::lower_bound(moves, document, {}, &std::pair<TEXTPTR, TEXTPTR>::first)->second;
    };
    buildIndex(db, report, refused, compact ? std::function<TEXTPTR(TEXTPTR)>(storedAt) : nullptr);
    done = RebuildProgress{done.totalDocuments, done.totalDocuments, done.totalBytes, done.totalBytes, skipped};
    if (progress) progress(done);

    db.postings.file().sync();
    db.tree.file().sync();
    dbclose(db);
    // Whoever opened the old files opens them again before reading a byte.
    ChangeCount changes;
    changes.open(pathIn(dir, CHANGESFILE));
    if (!changes.raise()) cannot("write", changes.path());
    files.putInPlace();
  });
  if (!status.ok()) return status;
  return done;
}

}  // namespace ftindex
