// ftindex-tool prefix P [--json]: the keys that start with P.
#include "answersjson.h"
#include "command.h"
#include "postings/blockstore.h"
#include "query/query.h"

namespace ftindex::tool {
namespace {

int runPrefix(Context& ctx, const Arguments& args) {
  KeysJson keys(ctx.out, ctx.db);
  const bool json = args.has("json");
  QueryOutcome found;
  const Status read = statusOf([&] {
    found = prefix(ctx.db, args.operands[0], [&](std::string_view key, POSTINGSPTR posting) {
      if (json)
        keys.add(key, posting);
      else
        std::fputs(keyCountLine(key, readPostingCount(ctx.db.postings, posting)).c_str(), ctx.out);
    });
  });
  if (json && !found.refused) keys.end();
  if (!read.ok()) return unusable(ctx, read);
  std::fputs(found.said.c_str(), ctx.err);  // a refused prefix is reported there
  if (!found.status.ok()) return unusable(ctx, found.status);
  return found.refused ? kUnusable : kSuccess;
}

}  // namespace

const Command& prefixCommand() {
  static const Command command{
      "prefix", "list the keys that start with a prefix",
      "Usage: ftindex-tool [-C DIR] prefix P [--json]\n"
      "\n"
      "Prints the keys that start with P (lower-cased), one 'key:count' line each in key\n"
      "order, with the number of entries in the key's posting list. P must be all letters;\n"
      "otherwise it is reported on standard error (exit status 2). A common word is a fine\n"
      "prefix.\n"
      "\n"
      "Keys are ordered by a key value that tells apart only about the first eight letters\n"
      "of a word. A prefix of up to seven letters finds exactly the keys that start with it;\n"
      "every word that starts with a longer prefix has the prefix's own key value, so such a\n"
      "prefix finds the one key equal to it, if any ('interesting' finds 'interest').\n"
      "The search reads one root-to-leaf path and the leaves that hold the answer.\n"
      "\n"
      "Options:\n"
      "  --json   print one JSON object: \"keys\", an array of objects with \"key\" and \"count\"\n",
      {{"json"}}, {1, 1, "expected one prefix"}, Opens::Database, runPrefix};
  return command;
}

}  // namespace ftindex::tool
