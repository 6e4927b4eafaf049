#include "btree/keyorder.h"
#include "db/commands.h"
#include "query/leafwalk.h"
#include "query/query.h"

namespace ftindex {

bool range(Database& db, std::string low, std::string high, const Visitor& f) {
  // Both bounds go through the filter, so that each refused one is reported.
  bool lowUsable = filterSearchWord(db, low);
  bool highUsable = filterSearchWord(db, high);
  if (!lowUsable || !highUsable) return false;
  if (CompareKeys(low, high) == KEY_AFTER) std::swap(low, high);
  walkLeavesFrom(
      db, low, [&](const KeyRecord& entry) { return CompareKeys(entry.StoredKey, high) != KEY_AFTER; }, f);
  return true;
}

}  // namespace ftindex
