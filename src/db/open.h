// Loading the parameters and opening and closing the three database files.
//
// The parameter file "parms" holds two numbers separated by white space, read as "%d %lf": the
// page size of B-TREE_FILE and the growth factor of posting blocks (at least 1.5), for example
// "256 1.5". The database files have fixed names in the same directory: POSTINGSFILE,
// B-TREE_FILE and TEXTFILE.
#pragma once

#include <string>
#include <string_view>

#include "util/def.h"

namespace ftindex {

// The path of file `name` in directory `dir` (the working directory when empty).
inline std::string pathIn(const std::string& dir, const char* name) {
  return dir.empty() ? name : dir + "/" + name;
}

struct Parms {
  int PAGESIZE;
  double GF;
};

// Parses the text of a parameter file. Fewer than two numbers, a page size that is not positive,
// or a growth factor below 1.5 (NaN included) end the run with status -1.
Parms parseParms(std::string_view text);

// Reads "parms" in `dir` (the working directory when empty) and sets PAGESIZE, GF and LISTSIZE.
// A missing file ends the run with status -1 before any database file is touched.
void setparms(Database& db, const std::string& dir);

// Takes the lock of the database in `dir` (io/dirlock.h) into db.lock, without waiting. A lock
// that another process holds in a conflicting way ends the run with "ftindex: DIR is in use by
// another process" (status -1), DIR the directory's absolute path; so, with the system's error,
// does a directory that can't be locked.
void lockDatabase(Database& db, const std::string& dir, io::DirectoryLock::Kind kind);

// Opens the three database files in `dir`, creating any that is missing with its empty content:
// the postings header, the empty root leaf, an empty text file. Takes the database's lock
// exclusively first, unless db already holds it. A new file appears whole or not at all, so a
// crash during the first run can't leave a part of one. A TEXTFILE that can't be written is
// opened read-only.
void dbopen(Database& db, const std::string& dir);

// Closes POSTINGSFILE, B-TREE_FILE and TEXTFILE, in that order, then releases the lock.
void dbclose(Database& db);

}  // namespace ftindex
