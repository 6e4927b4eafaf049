#include "db/rebuild.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "btree/pagestore.h"
#include "db/commands.h"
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

// The pair of new index files: created empty, and removed again unless they were put in place.
class NewIndexFiles {
 public:
  explicit NewIndexFiles(const std::string& dir)
      : dir_(dir),
        postings_(pathIn(dir, POSTINGSFILE) + REBUILDSUFFIX),
        tree_(pathIn(dir, BTREEFILE) + REBUILDSUFFIX) {}
  ~NewIndexFiles() {
    if (placed_) return;
    std::remove(postings_.c_str());
    std::remove(tree_.c_str());
  }
  NewIndexFiles(const NewIndexFiles&) = delete;
  NewIndexFiles& operator=(const NewIndexFiles&) = delete;

  io::MappedFile createPostings() { return create(postings_); }
  io::MappedFile createTree() { return create(tree_); }

  // The postings go first and the tree last: the tree is where every lookup starts, so its rename
  // is the moment the new index takes over. A crash between the two leaves the new postings under
  // the old tree with B-TREE_FILE.rebuild, whole and synced, beside it alone: readers refuse such
  // a database, and the next writer to open it completes the change (dbopen).
  void putInPlace() {
    renameOver(postings_, pathIn(dir_, POSTINGSFILE));
    renameOver(tree_, pathIn(dir_, BTREEFILE));
    placed_ = true;
    syncDirectory(dir_);
  }

 private:
  static io::MappedFile create(const std::string& path) {
    std::optional<io::File> file = io::File::open(path, io::File::Mode::Create);
    if (!file) cannot("create", path);
    return io::MappedFile(std::move(*file), io::MappedFile::Access::Store);
  }

  static void renameOver(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) cannot("rename", from + " to " + to);
  }

  std::string dir_;
  std::string postings_;
  std::string tree_;
  bool placed_ = false;
};

}  // namespace

Result<RebuildProgress> rebuildIndex(const Database& settings, const std::string& dir,
                                     const std::function<void(const Status&)>& refused,
                                     const std::function<void(const RebuildProgress&)>& progress) {
  RebuildProgress done;
  Status status = statusOf([&] {
    Database db;
    db.PAGESIZE = settings.PAGESIZE;
    db.GF = settings.GF;
    db.LISTSIZE = settings.LISTSIZE;
    db.text = openText(dir);
    const std::vector<int64_t> documents = documentStarts(db.text);
    // What check names as the text that belongs to no document.
    const int64_t skipped = firstDocumentStart(db.text, documents);
    done = RebuildProgress{0, static_cast<int64_t>(documents.size()), 0, db.text.file().size() - skipped, skipped};

    NewIndexFiles files(dir);
    db.postings = BlockStore(files.createPostings(), db.LISTSIZE);
    initializePostingsFile(db.postings);
    db.tree = PageStore(files.createTree(), db.PAGESIZE);
    CreateRoot(db.tree);

    auto report = [&](TEXTPTR docStart) {
      done.bytes = docStart - skipped;
      if (progress) progress(done);
      ++done.documents;
    };
    buildIndex(db, report, refused);
    done = RebuildProgress{done.totalDocuments, done.totalDocuments, done.totalBytes, done.totalBytes, skipped};
    if (progress) progress(done);

    db.postings.file().sync();
    db.tree.file().sync();
    dbclose(db);
    files.putInPlace();
  });
  if (!status.ok()) return status;
  return done;
}

}  // namespace ftindex
