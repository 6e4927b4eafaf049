#include <cerrno>
#include <cstdio>
#include <cstring>

#include "btree/pagestore.h"
#include "util/fatal.h"
#include "postings/blockstore.h"
#include "db/open.h"

namespace ftindex {
namespace {

io::MappedFile mapped(io::File&& file) { return io::MappedFile(std::move(file), io::MappedFile::Access::Store); }

// Opens `path` for update as `file`; failing that, says `creating` and creates it with what
// `initialize` writes into `file`. That content is written under a temporary name and renamed
// into place once whole, so that a crash meanwhile leaves no file rather than a part of one
// (which every later run would take for a damaged file).
void openOrCreate(Database& db, io::MappedFile& file, const std::string& path, const char* creating,
                  void (*initialize)(Database&)) {
  if (std::optional<io::File> f = io::File::open(path, io::File::Mode::Update)) {
    file = mapped(std::move(*f));
    return;
  }
  std::fprintf(db.out, "%s\n", creating);
  const std::string partial = path + ".new";
  std::optional<io::File> f = io::File::open(partial, io::File::Mode::Create);
  if (!f) die(-1, "cannot create %s: %s\n", path.c_str(), std::strerror(errno));
  file = mapped(std::move(*f));
  try {
    initialize(db);
  } catch (const Fatal&) {
    file.close();
    std::remove(partial.c_str());
    throw;
  }
  file.close();
  if (std::rename(partial.c_str(), path.c_str()) != 0 || !(f = io::File::open(path, io::File::Mode::Update)))
    die(-1, "cannot create %s: %s\n", path.c_str(), std::strerror(errno));
  file = mapped(std::move(*f));
}

}  // namespace

void lockDatabase(Database& db, const std::string& dir, io::DirectoryLock::Kind kind) {
  switch (db.lock.acquire(dir, kind)) {
    case io::DirectoryLock::Result::Held: return;
    case io::DirectoryLock::Result::InUse:
      die(-1, "ftindex: %s is in use by another process\n", io::directoryName(dir).c_str());
    case io::DirectoryLock::Result::Failed:
      die(-1, "ftindex: cannot lock %s: %s\n", io::directoryName(dir).c_str(), std::strerror(errno));
  }
}

void dbopen(Database& db, const std::string& dir) {
  if (!db.lock.held()) lockDatabase(db, dir, io::DirectoryLock::Kind::Exclusive);
  openOrCreate(db, db.fppost, pathIn(dir, POSTINGSFILE), "Creating postings file...", initializePostingsFile);
  openOrCreate(db, db.fpbtree, pathIn(dir, BTREEFILE), "Creating B-tree file...", CreateRoot);

  const std::string text = pathIn(dir, TEXTFILE);
  if (std::optional<io::File> f = io::File::open(text, io::File::Mode::Update)) {
    db.fptext = io::MappedFile(std::move(*f), io::MappedFile::Access::Write);
    return;
  }
  std::fprintf(db.out, "Creating text file...\n");
  if (std::optional<io::File> f = io::File::open(text, io::File::Mode::Create)) {
    db.fptext = io::MappedFile(std::move(*f), io::MappedFile::Access::Write);
    return;
  }
  std::fprintf(db.out, "No write access on TEXTFILE - opening for read only\n");
  std::optional<io::File> f = io::File::open(text, io::File::Mode::ReadOnly);
  if (!f) die(-1, "cannot open %s: %s\n", text.c_str(), std::strerror(errno));
  db.fptext = io::MappedFile(std::move(*f), io::MappedFile::Access::Read);
}

void dbclose(Database& db) {
  db.fppost.close();
  db.fpbtree.close();
  db.fptext.close();
  db.lock.release();
}

}  // namespace ftindex
