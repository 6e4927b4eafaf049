// The lines in which the console (R, r, A, a) and ftindex-tool (range, near) print the answers
// of the key-range and near-pair queries. A refused bound is reported on db.out, the answer
// goes to `out`.
#pragma once

#include <cstdio>
#include <string>

#include "util/def.h"

namespace ftindex {

// The keys of range(low, high), one "key:count" line each in key order, as P prints them. False,
// with nothing printed to `out`, when a bound was refused.
bool printRange(Database& db, const std::string& low, const std::string& high, std::FILE* out);

// The number of keys of range(low, high), as a line. False, with nothing printed to `out`, when a
// bound was refused.
bool printRangeCount(Database& db, const std::string& low, const std::string& high, std::FILE* out);

// The pairs of near(eps), one "first second distance" line each, the distance as %g prints it.
void printNear(Database& db, double eps, std::FILE* out);

// The number of pairs of near(eps), as a line.
void printNearCount(Database& db, double eps, std::FILE* out);

}  // namespace ftindex
