// ftindex-tool stats [--json]: figures about the database.
#include "command.h"
#include "statsprint.h"

namespace ftindex::tool {
namespace {
// The figures are collected once, and the same DatabaseStats goes to whichever printer is chosen,
// so both forms show the same values.
int runStats(Context& ctx, const Arguments& args) {
  DatabaseStats stats = collectStats(ctx.db);
  if (args.has("json"))
    printStatsJson(ctx.out, stats);
  else
    printStats(ctx.out, stats);
  // Success even when stats.problems is not zero: problems are one of the figures printed here and
  // do not change the exit status.
  return kSuccess;
}

}  // namespace

const Command& statsCommand() {
  // runStats opens nothing itself: it relies on Opens::Database below for ctx.db. The empty braces
  // before it leave the operand limits at their defaults.
  static const Command command{
      "stats", "show pages, keys, fill, documents and posting blocks",
      "Usage: ftindex-tool [-C DIR] stats [--json]\n"
      "\n"
      "Prints figures about the database, read without changing it: the page size and growth\n"
      "factor, the bytes of each file, the pages of B-TREE_FILE by kind, the tree's height,\n"
      "the number of keys, the average page fill (bytes in use over the page size), the\n"
      "documents of TEXTFILE and how many of them DOCNAMES names, the document offsets in\n"
      "all posting lists, the posting blocks in use and free in each size class, and the\n"
      "empty slots they waste: the slots of free blocks and those past the end of each list.\n"
      "A damaged database still gets its figures; the number of problems found tells\n"
      "whether 'check' has something to say.\n"
      "\n"
      "Options:\n"
      "  --json   print one JSON object for scripts instead of the text\n",
      {{"json"}}, {}, Opens::Database, runStats};
  return command;
}

}  // namespace ftindex::tool
