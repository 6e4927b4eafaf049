/*
 * Prints the listings from inside the query's callback, one line per result without collecting
 * them, and the counts once the query has returned.
 */
#include "query/print.h"

#include "query/query.h"

namespace ftindex {

bool printRange(Database& db, const std::string& low, const std::string& high, std::FILE* out) {
  return range(db, low, high, [&](const KeyRecord& entry) { printOcc(db, entry, out); });
}

bool printRangeCount(Database& db, const std::string& low, const std::string& high, std::FILE* out) {
  long count = 0;
  // The count is printed only after the query, so a refusal leaves the stream untouched.
  if (!range(db, low, high, [&](const KeyRecord&) { ++count; })) return false;
  std::fprintf(out, "%ld\n", count);
  return true;
}

void printNear(Database& db, double eps, std::FILE* out) {
  near(db, eps, [&](const KeyPair& pair) {
    std::fprintf(out, "%s %s %g\n", pair.first.c_str(), pair.second.c_str(), pair.distance);
  });
}

void printNearCount(Database& db, double eps, std::FILE* out) { std::fprintf(out, "%lld\n", countNear(db, eps)); }

}  // namespace ftindex
