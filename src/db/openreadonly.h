// Opening a database for reading only, as the maintenance tool does for everything but rebuild.
#pragma once

#include <string>

#include "util/def.h"

namespace ftindex {

// Loads "parms" of `dir` (the working directory when empty), takes the database's lock shared
// (unless db holds it already) and opens its three database files read-only. Nothing is created
// or written: a missing or unreadable file ends the run with status -1 and a message naming the
// file.
void dbopenReadOnly(Database& db, const std::string& dir);

}  // namespace ftindex
