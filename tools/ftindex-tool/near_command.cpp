// ftindex-tool near EPS [--count] [--json]: the pairs of keys within a distance.
#include <cmath>
#include <cstdlib>

#include "answersjson.h"
#include "command.h"
#include "query/answers.h"

namespace ftindex::tool {
namespace {

// EPS as a number of at least 0, or nullopt.
std::optional<double> parseDistance(const std::string& text) {
  char* end = nullptr;
  // strtod leaves `end` at the first character it can't use, so "0.5x" stops at 'x' and is
  // refused. Empty text has to be tested by itself, since `end` then points at the terminating NUL
  // just as after a full parse. `!(eps >= 0)` refuses NaN as well as negative numbers, which `eps
  // < 0` would let through.
  double eps = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(eps >= 0)) return std::nullopt;
  return eps;
}

int runNear(Context& ctx, const Arguments& args) {
  const std::string& number = args.operands[0];
  const std::optional<double> eps = parseDistance(number);
  if (!eps) return usageError(ctx, nearCommand(), "EPS must be a number of at least 0, not '" + number + "'");
  const Lines out = printTo(ctx.out);
  // printAnswer calls just one of these forms, chosen by --count and --json, and does so before it
  // returns, so capturing the locals by reference is sound.
  return printAnswer(ctx, args,
                     {.lines = [&] { return nearLines(ctx.db, *eps, out); },
                      .json = [&] { return writePairs(ctx.out, ctx.db, *eps); },
                      .countLine = [&] { return nearCountLine(ctx.db, *eps, out); },
                      .countJson = [&] { return writeCount(ctx.out, countNear(ctx.db, *eps)); }});
}

}  // namespace

const Command& nearCommand() {
  // Built on the first call, so the command table in main.cpp can take its address while it is
  // itself being initialized, whatever the order of the source files. The operand range {1, 1} is
  // what lets runNear read operands[0] without a test.
  static const Command command{
      "near", "list the pairs of keys within a distance",
      "Usage: ftindex-tool [-C DIR] near EPS [--count] [--json]\n"
      "\n"
      "Prints every pair of keys whose distance is at most EPS, each pair once as a line\n"
      "'first second distance', ordered by the first key and then by the second. The\n"
      "distance of two keys is the difference of their key values, where a word's key value\n"
      "is the sum of its letters' codes weighted 1, 1/128, 1/128^2, ...: words that differ\n"
      "first in their second letter are about 0.01 to 0.2 apart, in their third about 1e-4\n"
      "to 1e-3, and so on. One pass over the leaf chain finds them.\n"
      "\n"
      "Options:\n"
      "  --count   print only the number of pairs\n"
      "  --json    print one JSON object: \"pairs\", an array of objects with \"first\",\n"
      "            \"second\" and \"distance\" (in full precision); with --count, \"count\"\n",
      {{"count"}, {"json"}}, {1, 1, "expected one distance EPS"}, Opens::Database, runNear};
  return command;
}

}  // namespace ftindex::tool
