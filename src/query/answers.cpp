/*
 * Turns query results into text lines for a callback. Key listings go through keyCountLines, which
 * reads each key's posting count while the query is still walking, and the two count queries share
 * countLine, which passes a failed status on without emitting a line.
 */
#include "query/answers.h"

#include "postings/blockstore.h"

namespace ftindex {
namespace {

// One line with `count`, when it holds one; what stands in its place otherwise.
Status countLine(const Result<long long>& count, const Lines& line) {
  if (!count.ok()) return count.status();
  line(format("%lld\n", *count));
  return Status();
}

}  // namespace

Status keyCountLines(Database& db, const KeyQuery& query, const Lines& line) {
  Status walked;
  Status counted = statusOf([&] {
    walked = query([&](std::string_view key, POSTINGSPTR posting) {
      line(keyCountLine(key, readPostingCount(db.postings(), posting)));
    });
  });
  // A raise while reading a count leaves the query before walked is assigned, so walked would
  // still read as success; lines already handed over stay with the caller.
  return counted.ok() ? walked : counted;
}

Status rangeLines(Database& db, const RangeBounds& bounds, const Lines& line) {
  return keyCountLines(db, [&](const EntryVisitor& f) { return range(db, bounds, f); }, line);
}

Status rangeCountLine(Database& db, const RangeBounds& bounds, const Lines& line) {
  return countLine(countRange(db, bounds), line);
}

Status nearLines(Database& db, double eps, const Lines& line) {
  return near(db, eps, [&](const KeyPair& pair) { line(pairLine(pair)); });
}

Status nearCountLine(Database& db, double eps, const Lines& line) { return countLine(countNear(db, eps), line); }

}  // namespace ftindex
