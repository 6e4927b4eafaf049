// Size classes of posting blocks: pure arithmetic over the LISTSIZE capacity table.
//
// LISTSIZE[i] = ceil(GF^i), strictly increasing because GF >= 1.5; entries past the 32-bit range
// hold INT32_MAX, which no list can reach (its entries are 32-bit file offsets).
#pragma once

#include <array>
#include <cstdint>

#include "util/types.h"

namespace ftindex {

using CapacityTable = std::array<int32_t, NUMCLASSES>;

// The table for growth factor `gf` (at least 1.5).
CapacityTable buildListSize(double gf);

// The smallest class whose capacity is at least `size`. Never past the last class.
int sizeClass(const CapacityTable& LISTSIZE, int64_t size);

// True when a list of `count` entries fills its block exactly.
bool isfull(const CapacityTable& LISTSIZE, int64_t count);

// Bytes of a block of class `cls`: the count word and its slots.
inline int64_t blockBytes(const CapacityTable& LISTSIZE, int cls) {
  return 4 * (1 + static_cast<int64_t>(LISTSIZE[cls]));
}

}  // namespace ftindex
