#include <algorithm>
#include <cassert>
#include <limits>

#include "btree/keyorder.h"
#include "btree/treeiterator.h"
#include "query/query.h"
#include "text/scanner.h"
#include "text/wordfilter.h"
#include "text/wordformat.h"

namespace ftindex {
namespace {

// Hands `f` every entry from the leaf where `from` belongs on, in key order, for as long as
// `within` holds; entries that sort before `from` are passed over, wherever they stand.
Status walkFrom(Database& db, std::string_view from, const std::function<bool(std::string_view key)>& within,
                const EntryVisitor& f) {
  TreeIterator entries(db.tree());
  for (entries.seek(from); entries.valid(); entries.next()) {
    if (CompareKeys(db.keyOrder(), entries.key(), from) == kKeyBefore) continue;
    if (!within(entries.key())) break;
    f(entries.key(), entries.value());
  }
  return namedBy("walkLeavesFrom", entries.status());
}

// The key value just past every word that starts with `p`: that of `p` with its last letter
// advanced by one ("ab" -> "ac", "az" -> "a{").
double valueAfterExtensions(std::string p) {
  if (p.empty()) return std::numeric_limits<double>::infinity();
  ++p.back();
  return str2dbl(p);
}

}  // namespace

// Both bounds go through the filter, so that each refused one is reported.
RangeBounds::RangeBounds(std::string low, std::string high, WordFormat format)
    : low(filterSearchWord(std::move(low), format)), high(filterSearchWord(std::move(high), format)) {}

Status range(Database& db, const RangeBounds& bounds, const EntryVisitor& f) {
  assert(bounds.usable());
  std::string_view from = bounds.low.word, to = bounds.high.word;
  const KeyOrder order = db.keyOrder();
  if (CompareKeys(order, from, to) == kKeyAfter) std::swap(from, to);
  return walkFrom(db, from, [&](std::string_view key) { return CompareKeys(order, key, to) != kKeyAfter; }, f);
}

Result<long long> countRange(Database& db, const RangeBounds& bounds) {
  long long count = 0;
  Status walked = range(db, bounds, [&](std::string_view, POSTINGSPTR) { ++count; });
  if (!walked.ok()) return walked;
  return count;
}

QueryOutcome prefix(Database& db, std::string typed, const EntryVisitor& f) {
  const std::optional<std::string> searched = searchablePrefix(typed, db.wordFormat());
  if (!searched) return QueryOutcome{{FilteredWord{typed, FilteredWord::Verdict::Illegal}}, true, Status()};
  const std::string& p = *searched;
  // In byte order the keys that start with `p` lie side by side from it on.
  if (db.keyOrder() == KeyOrder::ByBytes)
    return QueryOutcome{{}, false, walkFrom(db, p, [&](std::string_view key) { return key.starts_with(p); }, f)};
  const double first = str2dbl(p);
  const double after = valueAfterExtensions(p);
  return QueryOutcome{{}, false, walkFrom(db, p, [&](std::string_view key) {
                        const double value = str2dbl(key);
                        return value < after || value == first;
                      }, f)};
}

std::string keyCountLine(std::string_view key, NUMPTRS count) {
  return format("%s:%d\n", std::string(key).c_str(), count);
}

std::string pairLine(const KeyPair& pair) {
  return format("%s %s %g\n", pair.first.c_str(), pair.second.c_str(), pair.distance);
}

}  // namespace ftindex
