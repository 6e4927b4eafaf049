// ftindex-tool range LOW HIGH [--count] [--json]: the keys between two words.
#include "answersjson.h"
#include "command.h"
#include "query/answers.h"

namespace ftindex::tool {
namespace {

int runRange(Context& ctx, const Arguments& args) {
  // Both operand indexes exist because rangeCommand() accepts exactly two words. The callbacks
  // below all share this one object, so each form of the answer covers the same bounds.
  const RangeBounds filtered(args.operands[0], args.operands[1], ctx.db.wordFormat());
  std::fputs(messages::linesOf(filtered.filtered()).c_str(), ctx.err);  // a refused bound is reported there
  // Leaving here comes before anything is written to ctx.out: a refused bound gives empty standard
  // output, and the exit status tells it from a range that merely holds no keys.
  if (!filtered.usable()) return kUnusable;
  const Lines out = printTo(ctx.out);
  // One callback for each combination of --count and --json. They capture the locals by reference,
  // so they must run before this function returns.
  return printAnswer(
      ctx, args,
      {.lines = [&] { return rangeLines(ctx.db, filtered, out); },
       .json = [&] { return writeKeys(ctx.out, ctx.db, [&](const EntryVisitor& f) { return range(ctx.db, filtered, f); }); },
       .countLine = [&] { return rangeCountLine(ctx.db, filtered, out); },
       .countJson = [&] { return writeCount(ctx.out, countRange(ctx.db, filtered)); }});
}

}  // namespace

// The command is built on the first call, and later calls return the same object. runRange opens
// nothing itself: it relies on Opens::Database for a ctx.db that is ready to search.
const Command& rangeCommand() {
  static const Command command{
      "range", "list the keys between two words",
      "Usage: ftindex-tool [-C DIR] range LOW HIGH [--count] [--json]\n"
      "\n"
      "Prints the keys whose key value lies between those of LOW and HIGH, both included and\n"
      "in either order, one 'key:count' line each in key order, with the number of entries in\n"
      "the key's posting list (as the console's P shows it). LOW and HIGH are filtered like a\n"
      "search word of the console's s: they are lower-cased, and a common word or one that is\n"
      "not all letters is reported on standard error and nothing is searched (exit status 2).\n"
      "Only about the first eight letters of a word take part in the key order.\n"
      "\n"
      "The search descends the tree once and then follows the leaf chain, so it reads the\n"
      "pages of one root-to-leaf path and the leaves that hold the answer.\n"
      "\n"
      "Options:\n"
      "  --count   print only the number of keys\n"
      "  --json    print one JSON object: \"keys\", an array of objects with \"key\" and\n"
      "            \"count\"; with --count, \"count\" alone\n",
      {{"count"}, {"json"}}, {2, 2, "expected two words, LOW and HIGH"}, Opens::Database, runRange};
  return command;
}

}  // namespace ftindex::tool
