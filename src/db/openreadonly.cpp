/*
 * Opens an existing database for reading: the parameters first, then the lock, then the three
 * files through one helper that ends the run at the first that can't be opened.
 */
#include "db/openreadonly.h"

#include <cerrno>
#include <cstring>

#include "util/fatal.h"
#include "db/open.h"

namespace ftindex {
namespace {

io::MappedFile openExisting(const std::string& dir, const char* name) {
  const std::string path = pathIn(dir, name);
  std::optional<io::File> file = io::File::open(path, io::File::Mode::ReadOnly);
  if (!file) die(-1, "cannot open %s: %s\n", path.c_str(), std::strerror(errno));
  return io::MappedFile(std::move(*file), io::MappedFile::Access::Read);
}

}  // namespace

void dbopenReadOnly(Database& db, const std::string& dir) {
  setparms(db, dir);
  // A lock that db already holds, of whichever kind, is kept as it is.
  if (!db.lock.held()) lockDatabase(db, dir, io::DirectoryLock::Kind::Shared);
  db.fppost = openExisting(dir, POSTINGSFILE);
  db.fpbtree = openExisting(dir, BTREEFILE);
  db.fptext = openExisting(dir, TEXTFILE);
}

}  // namespace ftindex
