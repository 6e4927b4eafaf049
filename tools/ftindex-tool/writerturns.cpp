/*
 * Calls come in pairs around each change: take() before it, changed() after it. A batch spans
 * several pairs, until changed() drops the lock.
 */
#include "writerturns.h"

namespace ftindex::tool {

WriterTurns::WriterTurns(Database& db, const std::string& dir, NoticeCallback repaired)
    : db_(db), dir_(dir), repaired_(std::move(repaired)), taken_(Clock::now()) {}

Status WriterTurns::take(const std::function<void()>& reopened) {
  if (db_.lock().exclusive()) return Status();
  giveWaitersATurn();
  // Read before the retake, so a different count afterwards shows that the files were opened
  // again.
  const uint64_t openings = db_.openings();
  const Status taken = retakeDatabase(db_, dir_, io::DirectoryLock::Kind::Exclusive, repaired_, Unwritable::Refuse);
  taken_ = Clock::now();
  if (taken.ok() && db_.openings() != openings && reopened) reopened();
  return taken;
}

void WriterTurns::changed() {
  if (db_.lock().held() && Clock::now() - taken_ >= kBatch) db_.letGoOfLock();
}

}  // namespace ftindex::tool
