/*
 * Turns query results into text lines for the caller's callback and returns failures as a Status.
 * The listings emit lines while the query runs, so some may precede a failure; the counts emit one
 * line, after success.
 */
#include "query/answers.h"

#include "postings/blockstore.h"

namespace ftindex {

Status rangeLines(Database& db, const RangeBounds& bounds, const Lines& line) {
  Status walked;
  // Reading a count can fail inside the walk, before walked is assigned, so counted is examined
  // first.
  Status counted = statusOf([&] {
    walked = range(db, bounds, [&](std::string_view key, POSTINGSPTR posting) {
      line(keyCountLine(key, readPostingCount(db.postings, posting)));
    });
  });
  return counted.ok() ? walked : counted;
}

Status rangeCountLine(Database& db, const RangeBounds& bounds, const Lines& line) {
  Result<long long> count = countRange(db, bounds);
  if (!count.ok()) return count.status();
  line(format("%lld\n", *count));
  return Status();
}

Status nearLines(Database& db, double eps, const Lines& line) {
  return near(db, eps, [&](const KeyPair& pair) { line(pairLine(pair)); });
}

Status nearCountLine(Database& db, double eps, const Lines& line) {
  Result<long long> count = countNear(db, eps);
  if (!count.ok()) return count.status();
  line(format("%lld\n", *count));
  return Status();
}

}  // namespace ftindex
