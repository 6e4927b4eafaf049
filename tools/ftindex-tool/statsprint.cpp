/*
 * Writes one DatabaseStats either as aligned text or as a JSON object. Both printers take their
 * size-class rows from classesInUse(), so they list the same classes. The text shows the average
 * fill as a percentage and leaves out a zero count of removed documents, while the JSON gives the
 * plain fraction and keeps that key. Neither is derived from the other, so a new figure has to be
 * added to both.
 */
#include "statsprint.h"

#include <initializer_list>
#include <utility>

#include "json.h"

namespace ftindex::tool {
namespace {

// The classes worth listing: up to the last one holding a block, and at least class 0.
int classesInUse(const DatabaseStats& s) {
  // Starting at 0 gives one row even when no class holds a block. With blocks in classes 0 and 3
  // only, last ends at 3 and the result is 4: the empty classes 1 and 2 are listed too.
  int last = 0;
  for (int cls = 0; cls < NUMCLASSES; ++cls)
    if (s.blocks[cls].inUse + s.blocks[cls].free > 0) last = cls;
  return last + 1;
}

// The type behind int64_t varies by platform, and %lld needs exactly long long in a variadic call.
long long ll(int64_t v) { return static_cast<long long>(v); }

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
  // The fill is a fraction here: 0.678 prints as 67.8%.
  std::fprintf(out, "average page fill:  %.1f%%\n", 100 * s.averageFill);
  std::fprintf(out, "documents:          %lld\n", ll(s.documents));
  std::fprintf(out, "named documents:    %lld\n", ll(s.namedDocuments));
  if (s.removedDocuments > 0) std::fprintf(out, "removed documents:  %lld\n", ll(s.removedDocuments));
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
  using Layout = JsonWriter::Layout;
  JsonWriter json(out);
  const auto member = [&](const char* name, int64_t value) {
    json.key(name);
    json.number(value);
  };
  // An object of numbers, on one line.
  const auto numbers = [&](const char* name, std::initializer_list<std::pair<const char*, int64_t>> members) {
    json.key(name);
    json.beginObject(Layout::Inline);
    for (const auto& [key, value] : members) member(key, value);
    json.end();
  };
  json.beginObject();
  member("pageSize", s.pageSize);
  json.key("growthFactor");
  // Written without member(), whose int64_t parameter would cut a factor of 1.5 down to 1.
  json.number(s.growthFactor, "%g");
  numbers("bytes", {{"B-TREE_FILE", s.treeBytes}, {"POSTINGSFILE", s.postingsBytes}, {"TEXTFILE", s.textBytes}});
  numbers("pages", {{"total", s.pages}, {"leaf", s.leafPages}, {"nonLeaf", s.nonLeafPages}});
  member("height", s.height);
  member("keys", s.keys);
  json.key("averagePageFill");
  json.number(s.averageFill, "%.4f");
  member("documents", s.documents);
  member("namedDocuments", s.namedDocuments);
  member("removedDocuments", s.removedDocuments);
  member("postings", s.postings);
  numbers("emptySlots", {{"freeBlocks", s.freeSlots}, {"blocksInUse", s.unusedSlots}});
  member("problems", static_cast<int64_t>(s.problems));
  json.key("blocks");
  json.beginArray();
  for (int cls = 0, n = classesInUse(s); cls < n; ++cls) {
    json.beginObject(Layout::Inline);
    member("class", cls);
    member("capacity", s.capacity[cls]);
    member("inUse", s.blocks[cls].inUse);
    member("free", s.blocks[cls].free);
    json.end();
  }
  // The "blocks" array and the outermost object are both still open at this point, and this closes
  // them.
  json.endAll();
}

}  // namespace ftindex::tool
