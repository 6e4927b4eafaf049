// The answers of the key and distance queries as the console's R, r, A and a and ftindex-tool's
// range, prefix and near show them, handed to `line` one line at a time: one implementation for
// both.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "query/query.h"

namespace ftindex {

using Lines = std::function<void(std::string_view line)>;

// A query that hands `f` keys with their posting lists, and returns what it came to.
using KeyQuery = std::function<Status(const EntryVisitor& f)>;

// One "key:count" line per key that `query` hands over, as P shows a key; what the query came to,
// or first what reading a key's count raised.
Status keyCountLines(Database& db, const KeyQuery& query, const Lines& line);

// One "key:count" line per key of range(bounds), as P shows a key. Requires usable bounds.
Status rangeLines(Database& db, const RangeBounds& bounds, const Lines& line);

// One line with the number of keys of range(bounds). Requires usable bounds.
Status rangeCountLine(Database& db, const RangeBounds& bounds, const Lines& line);

// One "first second distance" line per pair of near(eps).
Status nearLines(Database& db, double eps, const Lines& line);

// One line with the number of pairs of near(eps).
Status nearCountLine(Database& db, double eps, const Lines& line);

}  // namespace ftindex
