// The console: the menu, one-character commands and their dialogue, until "x" or the end of the
// input.
#pragma once

#include <cstdio>

#include "util/def.h"

namespace ftindex {

// Reads commands from `in` and runs each to completion on `db`, printing to db.out. Returns when
// the user gives "x" or the input ends where a token or number is expected (which ends the run
// as "x" does).
void runConsole(Database& db, std::FILE* in);

}  // namespace ftindex
