#include "db/rebuild.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "btree/pagestore.h"
#include "util/fatal.h"
#include "db/commands.h"
#include "text/documentstarts.h"
#include "postings/blockstore.h"
#include "db/open.h"

namespace ftindex {
namespace {

io::MappedFile openText(const std::string& dir) {
  const std::string path = pathIn(dir, TEXTFILE);
  std::optional<io::File> text = io::File::open(path, io::File::Mode::ReadOnly);
  if (!text) die(-1, "cannot open %s: %s\n", path.c_str(), std::strerror(errno));
  return io::MappedFile(std::move(*text), io::MappedFile::Access::Read);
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
  // the old tree, which check reports as damaged, with B-TREE_FILE.rebuild still beside it;
  // running rebuild again, which needs only TEXTFILE and parms, completes the change.
  void putInPlace() {
    renameOver(postings_, pathIn(dir_, POSTINGSFILE));
    renameOver(tree_, pathIn(dir_, BTREEFILE));
    placed_ = true;
    syncDirectory(dir_);
  }

 private:
  static io::MappedFile create(const std::string& path) {
    std::optional<io::File> file = io::File::open(path, io::File::Mode::Create);
    if (!file) die(-1, "cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return io::MappedFile(std::move(*file), io::MappedFile::Access::Store);
  }

  static void renameOver(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
      die(-1, "cannot rename %s to %s: %s\n", from.c_str(), to.c_str(), std::strerror(errno));
  }

  std::string dir_;
  std::string postings_;
  std::string tree_;
  bool placed_ = false;
};

}  // namespace

RebuildProgress rebuildIndex(const Database& settings, const std::string& dir, std::FILE* messages,
                             const std::function<void(const RebuildProgress&)>& progress) {
  io::MappedFile text = openText(dir);
  const std::vector<int64_t> documents = documentStarts(text);
  RebuildProgress done{0, static_cast<int64_t>(documents.size()), 0, text.size()};
  if (done.totalBytes > 0 && (documents.empty() || documents.front() != 0))
    die(-1, "%s does not start with a TAG: it holds no documents to index\n", text.name().c_str());

  Database db;
  db.PAGESIZE = settings.PAGESIZE;
  db.GF = settings.GF;
  db.LISTSIZE = settings.LISTSIZE;
  db.out = messages;
  db.fptext = std::move(text);
  NewIndexFiles files(dir);
  db.fppost = files.createPostings();
  writePostingsHeader(db);
  db.fpbtree = files.createTree();
  CreateRoot(db);

  auto report = [&](TEXTPTR docStart) {
    done.bytes = docStart;
    if (progress) progress(done);
    ++done.documents;
  };
  if (done.totalBytes > 0) buildIndex(db, report);
  done = RebuildProgress{done.totalDocuments, done.totalDocuments, done.totalBytes, done.totalBytes};
  if (progress) progress(done);

  db.fppost.sync();
  db.fpbtree.sync();
  dbclose(db);
  files.putInPlace();
  return done;
}

}  // namespace ftindex
