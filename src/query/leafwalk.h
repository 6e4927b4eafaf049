// The walk that range and prefix share: down to the leaf where a key belongs, then along the leaf
// chain for as long as the keys stay inside an interval of the key order.
#pragma once

#include <functional>
#include <string_view>

#include "btree/traverse.h"
#include "util/def.h"

namespace ftindex {

// Hands `f` every leaf entry, in key order, from the first whose key does not sort before `from`
// up to the last for which `within` holds. Reads the pages of one descent from the root, then
// each leaf of the chain until `within` fails or the chain ends.
void walkLeavesFrom(Database& db, std::string_view from, const std::function<bool(const KeyRecord&)>& within,
                    const Visitor& f);

}  // namespace ftindex
