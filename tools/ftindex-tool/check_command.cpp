// ftindex-tool check [--deep]: verifies the database without changing it.
#include "command.h"
#include "check/check.h"

namespace ftindex::tool {
namespace {

int runCheck(Context& ctx, const Arguments& args) {
  const bool deep = args.has("deep");
  Problems problems([&](const std::string& line) { std::fprintf(ctx.out, "%s\n", line.c_str()); });
  CheckSummary summary = checkDatabase(ctx.db, deep, problems);
  std::fprintf(ctx.out, "%s\n", summaryLine(summary).c_str());
  return summary.problems == 0 ? kSuccess : kProblemsFound;
}

}  // namespace

const Command& checkCommand() {
  static const Command command{
      "check", "verify the tree, the postings and the text without changing them",
      "Usage: ftindex-tool [-C DIR] check [--deep]\n"
      "\n"
      "Reads B-TREE_FILE, POSTINGSFILE and TEXTFILE, opened read-only, and verifies every\n"
      "invariant the console relies on:\n"
      "  - every page decodes, stores its own number, has NumBytes and NumKeys that agree with\n"
      "    its entries, and is filled with '0' after them;\n"
      "  - keys are lower-case words, strictly ascending within a page and within the range\n"
      "    the separators above give them; every child pointer is in range, every page is\n"
      "    reached exactly once from the root, and all leaves are at the same depth;\n"
      "  - the leaf chain visits every leaf in key order and ends in -3;\n"
      "  - every posting offset starts a block inside POSTINGSFILE whose count is at least 1,\n"
      "    in the smallest size class that holds it; no two blocks overlap; the free chains\n"
      "    stay in the file, never loop, and share no block with a list;\n"
      "  - every document offset in a list is the start (a TAG byte) of a document of\n"
      "    TEXTFILE, and every list is in non-decreasing order.\n"
      "\n"
      "Each problem is printed as one line naming the page, key or offset at fault; a summary\n"
      "line ends the output. The time taken is linear in the size of the files.\n"
      "\n"
      "Options:\n"
      "  --deep   also re-index every document of TEXTFILE in memory and verify that the\n"
      "           posting lists hold, entry for entry, what indexing would give. An inserted\n"
      "           file that held a TAG byte (0x16) reads back as two documents, and a key the\n"
      "           console refused because no split could fit it shows as missing: both are\n"
      "           reported, since a rebuild would change them.\n"
      "\n"
      "Exit status: 0 no problems, 1 problems found, 2 usage error or unusable database.\n",
      {{"deep"}}, {}, Opens::Database, runCheck};
  return command;
}

}  // namespace ftindex::tool
