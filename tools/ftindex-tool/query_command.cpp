// ftindex-tool query WORD... [--any] [--text]: the documents that hold all (or any) of the words.
#include "command.h"
#include "query/query.h"
#include "text/textstore.h"

namespace ftindex::tool {
namespace {

// How much of a document's first line a result line shows.
constexpr size_t kMaxLineBytes = 200;

void printFirstLine(Context& ctx, TEXTPTR doc) {
  std::optional<std::string> line = firstLine(ctx.db.text, doc, kMaxLineBytes);
  std::fprintf(ctx.out, "%d\t%s\n", doc, line ? line->c_str() : "(no document starts here)");
}

// The document's whole text, or, where a damaged list names no document, the bytes after the
// offset as the console's S shows them, after its warning.
void printText(Context& ctx, TEXTPTR doc) {
  std::fprintf(ctx.out, "-------document at %d-----\n", doc);
  if (!startsDocument(ctx.db.text, doc))
    std::fprintf(ctx.out, "pr_msg: WARNING -document does not start with TAG at %ld\n", static_cast<long>(doc));
  if (std::optional<std::string_view> text = textAfter(ctx.db.text, doc)) std::fwrite(text->data(), 1, text->size(), ctx.out);
}

int runQuery(Context& ctx, const Arguments& args) {
  const bool text = args.has("text");
  const DocumentsOutcome found = query(ctx.db, args.operands, args.has("any"));
  std::fputs(found.said.c_str(), ctx.err);  // refused words are reported there
  if (!found.status.ok()) return unusable(ctx, found.status);
  for (TEXTPTR doc : found.documents) text ? printText(ctx, doc) : printFirstLine(ctx, doc);
  return kSuccess;
}

}  // namespace

const Command& queryCommand() {
  static const Command command{
      "query", "list the documents that hold all (or any) of some words",
      "Usage: ftindex-tool [-C DIR] query WORD... [--any] [--text]\n"
      "\n"
      "Prints the documents that contain every WORD (with --any: at least one of them), in\n"
      "the order they were added, each once, as a line with the document's offset in\n"
      "TEXTFILE, a tab and the document's first line (at most 200 bytes of it). The words\n"
      "are filtered like a search word of the console's s: lower-cased, and a common word or\n"
      "one that is not all letters is reported on standard error and left out. As in the\n"
      "console, only about the first eight letters of a word count.\n"
      "\n"
      "Options:\n"
      "  --any    documents that contain at least one of the words\n"
      "  --text   print each document's whole text under a line\n"
      "           '-------document at OFFSET-----' instead of its first line\n",
      {{"any"}, {"text"}}, {1, SIZE_MAX, "expected at least one word"}, Opens::Database, runQuery};
  return command;
}

}  // namespace ftindex::tool
