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

// Reads commands from `in` and runs each to completion on `db`, the database in `dir`, printing to
// `out`. Returns when the user gives "x" or the input ends where a token or number is expected
// (which ends the run as "x" does): ok, or the fatal error that ended the run (console/messages.h),
// whose message is left for the caller to print. A database file that another process cut short
// meanwhile ends it as that (Status::cutShort): B-TREE_FILE is looked at each time the console
// takes the lock again (while it holds it, only a program that ignores the lock could cut),
// TEXTFILE before each document is appended, and every file when a fatal error looks like damage.
//
// When dbopen opened `db` under its lock, the console holds the lock only for the commands it
// runs: exclusively for "i", shared for the commands that only read, taken again for each
// (retakeDatabase, which sees what others changed meanwhile). It keeps it across commands that
// are already waiting in `in` for at most kBatch, and lets it go before it waits for input, when
// it also flushes `out` (a program that drives it through pipes sees each answer at once). A
// lock that another program keeps for all of db.lockWait skips the command: its dialogue is
// printed, then the in-use line on the error stream, and the run goes on. Into a pipe or a socket,
// output never waits for its reader while the lock is held: what the reader has not taken waits
// in the console's queue (util/deferredoutput.h), the batch ends at the next command, and the queue
// is written out after the lock is let go and before it is taken again.
Status runConsole(Database& db, std::FILE* in, std::FILE* out, const std::string& dir = "");

}  // namespace ftindex
