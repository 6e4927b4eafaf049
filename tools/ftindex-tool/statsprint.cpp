#include "statsprint.h"

#include <cmath>
#include <string>

#include "util/status.h"

namespace ftindex::tool {
namespace {

// The classes worth listing: up to the last one holding a block, and at least class 0.
int classesInUse(const DatabaseStats& s) {
  int last = 0;
  for (int cls = 0; cls < NUMCLASSES; ++cls)
    if (s.blocks[cls].inUse + s.blocks[cls].free > 0) last = cls;
  return last + 1;
}

long long ll(int64_t v) { return static_cast<long long>(v); }

// A JSON number, or null for what JSON can't write (a growth factor of "inf" in parms).
std::string jsonNumber(double v) { return std::isfinite(v) ? format("%g", v) : "null"; }

}  // namespace

void printStats(std::FILE* out, const DatabaseStats& s) {
  std::fprintf(out, "page size:          %d bytes\n", s.pageSize);
  std::fprintf(out, "growth factor:      %g\n", s.growthFactor);
  std::fprintf(out, "%-20s%lld bytes\n", "B-TREE_FILE:", ll(s.treeBytes));
  std::fprintf(out, "%-20s%lld bytes\n", "POSTINGSFILE:", ll(s.postingsBytes));
  std::fprintf(out, "%-20s%lld bytes\n", "TEXTFILE:", ll(s.textBytes));
  std::fprintf(out, "pages:              %lld (%lld leaf, %lld non-leaf reached)\n", ll(s.pages), ll(s.leafPages),
               ll(s.nonLeafPages));
  std::fprintf(out, "height:             %d\n", s.height);
  std::fprintf(out, "keys:               %lld\n", ll(s.keys));
  std::fprintf(out, "average page fill:  %.1f%%\n", 100 * s.averageFill);
  std::fprintf(out, "documents:          %lld\n", ll(s.documents));
  std::fprintf(out, "named documents:    %lld\n", ll(s.namedDocuments));
  std::fprintf(out, "postings:           %lld\n", ll(s.postings));
  std::fprintf(out, "empty slots:        %lld in free blocks, %lld in blocks in use\n", ll(s.freeSlots),
               ll(s.unusedSlots));
  std::fprintf(out, "problems:           %llu%s\n", static_cast<unsigned long long>(s.problems),
               s.problems ? " (run check to see them)" : "");
  std::fprintf(out, "posting blocks by size class:\n  class  capacity    in use      free\n");
  for (int cls = 0, n = classesInUse(s); cls < n; ++cls)
    std::fprintf(out, "  %5d  %8d  %8lld  %8lld\n", cls, s.capacity[cls], ll(s.blocks[cls].inUse),
                 ll(s.blocks[cls].free));
}

void printStatsJson(std::FILE* out, const DatabaseStats& s) {
  std::fprintf(out, "{\n  \"pageSize\": %d,\n  \"growthFactor\": %s,\n", s.pageSize,
               jsonNumber(s.growthFactor).c_str());
  std::fprintf(out, "  \"bytes\": {\"B-TREE_FILE\": %lld, \"POSTINGSFILE\": %lld, \"TEXTFILE\": %lld},\n",
               ll(s.treeBytes), ll(s.postingsBytes), ll(s.textBytes));
  std::fprintf(out, "  \"pages\": {\"total\": %lld, \"leaf\": %lld, \"nonLeaf\": %lld},\n", ll(s.pages),
               ll(s.leafPages), ll(s.nonLeafPages));
  std::fprintf(out, "  \"height\": %d,\n  \"keys\": %lld,\n  \"averagePageFill\": %.4f,\n", s.height, ll(s.keys),
               s.averageFill);
  std::fprintf(out, "  \"documents\": %lld,\n  \"namedDocuments\": %lld,\n  \"postings\": %lld,\n", ll(s.documents),
               ll(s.namedDocuments), ll(s.postings));
  std::fprintf(out, "  \"emptySlots\": {\"freeBlocks\": %lld, \"blocksInUse\": %lld},\n", ll(s.freeSlots),
               ll(s.unusedSlots));
  std::fprintf(out, "  \"problems\": %llu,\n  \"blocks\": [", static_cast<unsigned long long>(s.problems));
  for (int cls = 0, n = classesInUse(s); cls < n; ++cls)
    std::fprintf(out, "%s\n    {\"class\": %d, \"capacity\": %d, \"inUse\": %lld, \"free\": %lld}", cls ? "," : "",
                 cls, s.capacity[cls], ll(s.blocks[cls].inUse), ll(s.blocks[cls].free));
  std::fprintf(out, "\n  ]\n}\n");
}


}  // namespace ftindex::tool
