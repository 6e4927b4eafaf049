// Making a new database: its directory, its "parms" and its three files. The console only ever
// opens the database of its working directory; the library makes one where it is asked to.
#pragma once

#include <string>

#include "db/database.h"
#include "db/parms.h"
#include "util/status.h"

namespace ftindex {

// Creates a database in `dir` with the page size, growth factor and word format of `parms` (its
// LISTSIZE aside, which follows from the growth factor), and opens it as
// dbopen does, saying nothing. `dir` is made when missing (its parent must exist); its lock is
// taken before anything in it is looked at. Refused before anything is written when "parms" with
// these numbers would be invalid (parseParms) or when `dir` holds any of the database's
// files already ("ftindex: DIR already holds a database"). "parms" appears whole or not at all, and
// a creation that fails after writing it (a page size too small for the root page, a full disk)
// removes every file it made.
Status dbcreate(Database& db, const std::string& dir, const Parms& parms);

}  // namespace ftindex
