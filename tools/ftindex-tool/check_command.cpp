// ftindex-tool check [--deep] [--json]: verifies the database without changing it.
#include "command.h"
#include "check/check.h"
#include "json.h"

namespace ftindex::tool {
namespace {

// Each problem a line, as it is found, then the summary line.
CheckSummary printCheck(Context& ctx, bool deep) {
  // The line is an argument of %s and not the format itself, so a '%' in a key or a name is
  // printed as it stands. The newline is added here, so a problem comes without one. The callback
  // holds ctx by reference and must not outlive this call.
  Problems problems([&ctx](const std::string& line) { std::fprintf(ctx.out, "%s\n", line.c_str()); });
  CheckSummary summary = checkDatabase(ctx.db, deep, problems);
  // This line is printed even when no problem was found, so the output is not empty for a sound
  // database.
  std::fprintf(ctx.out, "%s\n", summaryLine(summary).c_str());
  return summary;
}

// {"problems": [...], "summary": {...}}: the problems as they are found, then the figures.
CheckSummary writeCheck(Context& ctx, bool deep) {
  // From here on, whatever goes to ctx.out must go through this writer: a line printed past it
  // would land in the middle of the object.
  JsonWriter json(ctx.out);
  json.beginObject();
  json.key("problems");
  // The array has to be open before checkDatabase runs, because the callback writes its strings
  // straight into it. With no problems it stays an empty array, and the key is there all the same.
  json.beginArray();
  Problems problems([&](const std::string& line) { json.string(line); });
  const CheckSummary summary = checkDatabase(ctx.db, deep, problems);
  // Closes the array, so that "summary" becomes a key of the outer object and not an element among
  // the problems.
  json.end();
  json.key("summary");
  json.beginObject(JsonWriter::Layout::Inline);
  // An array of pairs keeps the figures in the order written here, which is their order in the
  // output. The strings are the JSON keys, so changing one changes what a reader of the output has
  // to look for.
  const std::pair<const char*, int64_t> figures[] = {{"problems", static_cast<int64_t>(summary.problems)},
                                                     {"pages", summary.pages},
                                                     {"keys", summary.keys},
                                                     {"postings", summary.postings},
                                                     {"documents", summary.documents},
                                                     {"removedDocuments", summary.removedDocuments}};
  for (auto [name, value] : figures) {
    json.key(name);
    json.number(value);
  }
  // Two objects are still open at this point, the summary and the one around it; the output is
  // complete JSON only once both are closed.
  json.endAll();
  return summary;
}

// Both forms run the same checkDatabase with the same `deep` and differ only in what they print,
// so --json has no effect on the exit status: 3 problems give kProblemsFound either way, and 0
// give kSuccess.
int runCheck(Context& ctx, const Arguments& args) {
  // The names asked for here must match the option list in checkCommand: has() simply answers
  // false for a name that is not among the options read, so a misspelled one would go unnoticed.
  const bool deep = args.has("deep");
  const CheckSummary summary = args.has("json") ? writeCheck(ctx, deep) : printCheck(ctx, deep);
  return summary.problems == 0 ? kSuccess : kProblemsFound;
}

}  // namespace

// The record is built on the first call and lives until the program ends, so a caller may keep the
// reference. Empty braces for the operands leave min and max at 0, so operandMistake answers
// `check x` with "unknown argument 'x'". Opens::Database is what gives runCheck an open ctx.db;
// with another value checkDatabase would have no database to read.
const Command& checkCommand() {
  static const Command command{
      "check", "verify the tree, the postings and the text without changing them",
      "Usage: ftindex-tool [-C DIR] check [--deep] [--json]\n"
      "\n"
      "Reads B-TREE_FILE, POSTINGSFILE, TEXTFILE and DOCNAMES, opened read-only, and\n"
      "verifies every invariant the console relies on:\n"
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
      "    TEXTFILE, and every list is in non-decreasing order;\n"
      "  - TEXTFILE starts with a TAG: bytes before its first TAG belong to no document, and\n"
      "    are named as one problem (\"the text before offset N belongs to no document\"),\n"
      "    the bytes that rebuild skips;\n"
      "  - every record of DOCNAMES (a name or a removal) is for the start of a document,\n"
      "    the documents named in the order of their first records, and no record is\n"
      "    damaged (one whose checksum fails is named with its offset: the records after\n"
      "    it can't be read).\n"
      "When the pages of B-TREE_FILE seem to be of another size than parms gives, the first\n"
      "line says so and names that size.\n"
      "\n"
      "Each problem is printed as one line naming the page, key or offset at fault; a summary\n"
      "line ends the output. The time taken is linear in the size of the files.\n"
      "\n"
      "Options:\n"
      "  --deep   also re-index every document of TEXTFILE in memory and verify that the\n"
      "           posting lists hold, entry for entry, what indexing would give. A TAG byte\n"
      "           (0x16) inside a document (a changed byte, or a file inserted before the\n"
      "           console refused such files) makes it read back as two documents, and a key\n"
      "           the console refused because no split could fit it shows as missing: both\n"
      "           are reported, since a rebuild would change them.\n"
      "  --json   print one JSON object: \"problems\", an array of the lines, and \"summary\",\n"
      "           the figures of the summary line\n"
      "\n"
      "Exit status: 0 no problems, 1 problems found, 2 usage error, unusable database, or\n"
      "a standard output that could not take the lines.\n",
      {{"deep"}, {"json"}}, {}, Opens::Database, runCheck};
  return command;
}

}  // namespace ftindex::tool
