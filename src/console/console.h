// The console: the menu, one-character commands and their dialogue, until "x" or the end of the
// input.
#pragma once

#include <cstdio>

#include "db/database.h"
#include "util/status.h"

namespace ftindex {

// Reads commands from `in` and runs each to completion on `db`, printing to `out`. Returns when
// the user gives "x" or the input ends where a token or number is expected (which ends the run
// as "x" does): ok, or the condition that ended the run (console/messages.h), whose message is
// left for the caller to print. A database file that another process cut short meanwhile ends
// it as that (Status::cutShort): B-TREE_FILE is looked at before each command, TEXTFILE before
// each document is appended, and every file when a condition looks like damage.
Status runConsole(Database& db, std::FILE* in, std::FILE* out);

}  // namespace ftindex
