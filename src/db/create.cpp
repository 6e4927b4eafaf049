#include "db/create.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "db/parms.h"
#include "util/file.h"

namespace ftindex {
namespace {


bool holdsDatabaseFile(const io::Directory& at) {
  for (const char* name : kDatabaseFiles)
    if (at.examineEntry(name)) return true;
  return false;
}

void makeDirectory(const std::string& dir) {
  if (!dir.empty() && ::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) io::failed(Status::Action::Create, dir);
}

// Removes whatever of the database's files `at` holds: the directory held none before this
// creation began, under the lock, so they are all this creation's.
void removeDatabaseFiles(const io::Directory& at) {
  for (const char* name : kDatabaseFiles) at.removeEntry(name);
}

}  // namespace

Status dbcreate(Database& db, const std::string& dir, const Parms& parms) {
  const std::string text = parmsText(parms.PAGESIZE, parms.GF, parms.words);
  if (Result<Parms> valid = parseParms(text); !valid.ok()) return valid.status();
  if (Status made = statusOf([&] { makeDirectory(dir); }); !made.ok()) return made;
  if (Status locked = lockDatabase(db, dir, io::DirectoryLock::Kind::Exclusive); !locked.ok()) return locked;
  if (holdsDatabaseFile(db.lock().directory()))
    return Status::refused(Status::Condition::AlreadyADatabase, Status::Facts{.file = io::directoryName(dir)});
  if (Status written = writeParms(dir, text); !written.ok()) return written;
  Status opened = setparms(db, dir);
  if (opened.ok()) opened = dbopen(db, dir);
  // A creation that fails (a page size too small for the root, a full disk) leaves no database
  // behind, so that it can be tried again with other numbers.
  if (!opened.ok()) {
    closeFiles(db);
    removeDatabaseFiles(db.lock().directory());
  }
  return opened;
}

}  // namespace ftindex
