// How ftindex-tool stats shows its figures.
#pragma once

#include <cstdio>

#include "check/stats.h"

namespace ftindex::tool {

// As aligned "name: value" lines and a table of size classes, for people.
void printStats(std::FILE* out, const DatabaseStats& stats);

// As one JSON object, for scripts.
void printStatsJson(std::FILE* out, const DatabaseStats& stats);

}  // namespace ftindex::tool
