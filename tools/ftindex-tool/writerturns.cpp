#include "writerturns.h"

#include <ctime>

namespace ftindex::tool {
namespace {

// How long a writer that let the lock go pauses before it takes it again, so that a program
// waiting for it (which tries every half millisecond) gets its turn.
constexpr timespec kTurnPause{0, 1'000'000};

}  // namespace

WriterTurns::WriterTurns(Database& db, const std::string& dir, Said noted)
    : db_(db), dir_(dir), noted_(std::move(noted)), taken_(Clock::now()) {}

Status WriterTurns::take(const std::function<void()>& reopened) {
  if (db_.lock.exclusive()) return Status();
  ::nanosleep(&kTurnPause, nullptr);
  const uint64_t openings = db_.openings;
  const Status taken = retakeDatabase(db_, dir_, io::DirectoryLock::Kind::Exclusive, noted_, Unwritable::Refuse);
  taken_ = Clock::now();
  if (taken.ok() && db_.openings != openings && reopened) reopened();
  return taken;
}

void WriterTurns::changed() {
  if (db_.lock.held() && Clock::now() - taken_ >= kBatch) db_.lock.unlock();
}

}  // namespace ftindex::tool
