#include <limits>

#include "btree/keyorder.h"
#include "query/leafwalk.h"
#include "query/query.h"
#include "text/scanner.h"

namespace ftindex {
namespace {

// The key value just past every word that starts with `p`: that of `p` with its last letter
// advanced by one ("ab" -> "ac", "az" -> "a{").
double valueAfterExtensions(std::string p) {
  if (p.empty()) return std::numeric_limits<double>::infinity();
  ++p.back();
  return str2dbl(p);
}

}  // namespace

bool prefix(Database& db, std::string p, const Visitor& f) {
  if (!check_word(db.out, p)) return false;
  strtolow(p);
  const double first = str2dbl(p);
  const double after = valueAfterExtensions(p);
  walkLeavesFrom(
      db, p,
      [&](const KeyRecord& entry) {
        double value = str2dbl(entry.StoredKey);
        return value < after || value == first;
      },
      f);
  return true;
}

}  // namespace ftindex
