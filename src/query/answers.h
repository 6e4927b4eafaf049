// The answers of the range and distance queries as the console's R, r, A and a and ftindex-tool's
// range and near show them, handed to `line` one line at a time: one implementation for both.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "query/query.h"

namespace ftindex {

using Lines = std::function<void(std::string_view line)>;

// One "key:count" line per key of range(bounds), as P shows a key. Requires usable bounds.
Status rangeLines(Database& db, const RangeBounds& bounds, const Lines& line);

// One line with the number of keys of range(bounds). Requires usable bounds.
Status rangeCountLine(Database& db, const RangeBounds& bounds, const Lines& line);

// One "first second distance" line per pair of near(eps).
Status nearLines(Database& db, double eps, const Lines& line);

// One line with the number of pairs of near(eps).
Status nearCountLine(Database& db, double eps, const Lines& line);

}  // namespace ftindex
