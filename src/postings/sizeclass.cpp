/*
 * Builds the capacity table and scans it linearly; both lookups depend on its capacities never
 * decreasing.
 */
#include "postings/sizeclass.h"

#include <cmath>

namespace ftindex {

CapacityTable buildListSize(double gf) {
  CapacityTable table{};
  for (int i = 0; i < NUMCLASSES; ++i) {
    double capacity = std::ceil(std::pow(gf, i));
    // Compared as a double before the cast, because converting a value outside int32_t's range is
    // undefined.
    table[i] = capacity < INT32_MAX ? static_cast<int32_t>(capacity) : INT32_MAX;
  }
  return table;
}

int sizeClass(const CapacityTable& LISTSIZE, int64_t size) {
  int i = 0;
  while (i < NUMCLASSES - 1 && LISTSIZE[i] < size) ++i;
  return i;
}

bool isfull(const CapacityTable& LISTSIZE, int64_t count) {
  for (int i = 0; i < NUMCLASSES && LISTSIZE[i] <= count; ++i)
    if (LISTSIZE[i] == count) return true;
  return false;
}

}  // namespace ftindex
