// ftindex-tool dot [--max-pages N]: the tree as a Graphviz graph.
#include <cstdlib>

#include "command.h"
#include "query/query.h"

namespace ftindex::tool {
namespace {

// N as a page count of at least 1, or nullopt.
std::optional<PAGENO> parsePageCount(const std::string& text) {
  char* end = nullptr;
  // Base 10 is fixed, so "010" is ten, not octal eight; `end` is left at the first character that
  // is no part of the number.
  long n = std::strtol(text.c_str(), &end, 10);
  // "12x" leaves `end` at the 'x' and is refused, as are "0" and "-3", which fall below 1.
  if (text.empty() || *end != '\0' || n < 1 || n > INT32_MAX) return std::nullopt;
  return static_cast<PAGENO>(n);
}

int runDot(Context& ctx, const Arguments& args) {
  // Without the option the limit is the largest count parsePageCount lets through.
  PAGENO maxPages = INT32_MAX;
  if (std::optional<std::string> given = args.value("max-pages")) {
    std::optional<PAGENO> n = parsePageCount(*given);
    // Returns before dot is called, so a bad count writes no part of a graph.
    if (!n) return usageError(ctx, dotCommand(), "--max-pages needs a number of at least 1, not '" + *given + "'");
    maxPages = *n;
  }
  return answered(ctx, dot(ctx.db, maxPages, printTo(ctx.out)));
}

}  // namespace

const Command& dotCommand() {
  // Built on the first call and shared by later ones, so the reference returned stays valid. Its
  // "max-pages" must match the name runDot looks up.
  static const Command command{
      "dot", "write the tree as a Graphviz graph",
      "Usage: ftindex-tool [-C DIR] dot [--max-pages N]\n"
      "\n"
      "Writes B-TREE_FILE as a Graphviz digraph in the DOT language: each page is a node\n"
      "showing its number above its keys, each child pointer of a non-leaf page an edge to\n"
      "the child, and the leaf chain dashed edges from each leaf to the next. Render it with\n"
      "Graphviz, for example:\n"
      "\n"
      "  ftindex-tool dot | dot -Tpng -o tree.png\n"
      "\n"
      "Options:\n"
      "  --max-pages N   draw only the first N pages, level by level from the root, so that a\n"
      "                  large tree stays readable; the graph's label then says so\n",
      {{"max-pages", 0, "a number"}}, {}, Opens::Database, runDot};
  return command;
}

}  // namespace ftindex::tool
