// The console: the menu, one-character commands and their dialogue, until "x" or the end of the
// input.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "db/database.h"
#include "util/status.h"

namespace ftindex {

// How long the console keeps the lock across commands waiting in its input.
inline constexpr std::chrono::milliseconds kBatch{50};

// Reads commands from `in` and runs each to completion on `db`, the database in `dir`, printing
// to `out`. Returns when the user gives "x" or the input ends where a token or number is expected:
// ok, or the fatal error that ended the run (console/messages.h), its message left for the caller
// to print. A file another process cut short ends the run as that (Status::cutShort): B-TREE_FILE
// is looked at whenever the console takes the lock again, TEXTFILE before a document is appended,
// every file when an error looks like damage.
//
// When dbopen opened `db` under its lock, the console holds the lock only while commands run:
// exclusively for "i", shared for the others, taken again for each (retakeDatabase), kept across
// commands already waiting in `in` for at most kBatch, and let go, with `out` flushed, before it
// waits for input. A lock another program keeps for all of db.lockWait() skips the command (its
// dialogue, then the in-use line on the error stream). Into a pipe or a socket, output never
// waits for its reader under the lock: it waits in the console's queue (util/deferredoutput.h),
// written out once the lock is let go.
Status runConsole(Database& db, std::FILE* in, std::FILE* out, const std::string& dir = "");

}  // namespace ftindex
