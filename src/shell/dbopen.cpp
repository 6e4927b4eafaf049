/*
 * Opens the index's three files into the Database, creating those that cannot be opened for
 * update. A new postings file or B-tree is initialized before the next file is opened, while a new
 * text file is left as created. Only the text file may fall back to read-only; otherwise a file
 * that can be neither opened nor created ends in die.
 */
#include <cerrno>
#include <cstring>

#include "btree/pagefile.h"
#include "common/fatal.h"
#include "postings/blockstore.h"
#include "shell/database.h"

namespace ftindex {
namespace {

// Opens `name` for update; failing that, says `creating` and creates it empty.
io::File openOrCreate(Database& db, const std::string& path, const char* creating, bool& created) {
  created = false;
  if (std::optional<io::File> f = io::File::open(path, io::File::Mode::Update)) return std::move(*f);
  std::fprintf(db.out, "%s\n", creating);
  created = true;
  if (std::optional<io::File> f = io::File::open(path, io::File::Mode::Create)) return std::move(*f);
  die(-1, "cannot create %s: %s\n", path.c_str(), std::strerror(errno));
}

}  // namespace

void dbopen(Database& db, const std::string& dir) {
  // Each openOrCreate call sets this anew, so it must be tested before the next call.
  bool created;
  db.fppost = openOrCreate(db, pathIn(dir, POSTINGSFILE), "Creating postings file...", created);
  if (created) initializePostingsFile(db);
  db.fpbtree = openOrCreate(db, pathIn(dir, BTREEFILE), "Creating B-tree file...", created);
  if (created) CreateRoot(db);

  const std::string text = pathIn(dir, TEXTFILE);
  if (std::optional<io::File> f = io::File::open(text, io::File::Mode::Update)) {
    db.fptext = std::move(*f);
    return;
  }
  std::fprintf(db.out, "Creating text file...\n");
  std::optional<io::File> f = io::File::open(text, io::File::Mode::Create);
  if (!f) {
    std::fprintf(db.out, "No write access on TEXTFILE - opening for read only\n");
    f = io::File::open(text, io::File::Mode::ReadOnly);
    // errno here tells why the read-only open failed, not the earlier attempts.
    if (!f) die(-1, "cannot open %s: %s\n", text.c_str(), std::strerror(errno));
  }
  db.fptext = std::move(*f);
}

void dbclose(Database& db) {
  db.fppost.close();
  db.fpbtree.close();
  db.fptext.close();
}

}  // namespace ftindex
