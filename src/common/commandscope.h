// The span of one command, within which it may use again what it has already read or written.
//
// Nothing is kept between commands: every command starts from the files as they are. Within one,
// while this process is the files' only writer, a command may keep the tree pages and the
// postings free-list heads it has read or written, and follow the files' sizes through its own
// writes instead of asking the system each time (each as db.tuning allows). Every write still
// goes to its file at once; what is kept is only ever a copy of what the file holds.
//
// Scopes nest: an operation that opens one inside a console command's scope adds nothing, and
// everything kept is dropped when the outermost scope ends, on every path out of it.
#pragma once

#include "common/def.h"

namespace ftindex {

class CommandScope {
 public:
  explicit CommandScope(Database& db);
  ~CommandScope();
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  Database& db_;
};

// True while a command is under way on `db` and may keep what it reads.
inline bool inCommand(const Database& db) { return db.cache.scopes > 0; }

}  // namespace ftindex
