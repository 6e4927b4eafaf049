// A writer's turns at the database: a command that makes many changes one after another (add,
// remove) holds the exclusive lock for a batch of them lasting at most kBatch, and lets it go
// between batches, so that a query in another terminal answers, and another writer takes its
// turn, while a long run goes on. On taking the lock again it finds what others changed meanwhile
// and opens the files again if they did (retakeDatabase), saying nothing but what an open says to
// `noted` (an interrupted change undone).
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "db/database.h"

namespace ftindex::tool {

class WriterTurns {
 public:
  // The longest a batch of changes holds the lock.
  static constexpr std::chrono::milliseconds kBatch{100};

  // For `db`, opened by dbopen in `dir` with the lock held, which the first batch goes on with.
  WriterTurns(Database& db, const std::string& dir, NoticeCallback repaired);

  // Holds the lock for the change about to be made: takes it again when a batch ended, waiting
  // up to db.lockWait(); the refusal when another program kept it for all that time. When the
  // files were opened again, `reopened` is called first, for what the command keeps of them.
  Status take(const std::function<void()>& reopened = {});

  // Ends the batch after a change when it has lasted kBatch.
  void changed();

  // Ends the batch now: for work of the command's own that takes long (listing its inputs).
  void letGo() { db_.letGoOfLock(); }

 private:
  using Clock = std::chrono::steady_clock;

  Database& db_;
  std::string dir_;
  NoticeCallback repaired_;
  Clock::time_point taken_;  // when the lock was taken last
};

}  // namespace ftindex::tool
