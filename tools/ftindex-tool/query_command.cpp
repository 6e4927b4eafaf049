// ftindex-tool query WORD... [--any] [--text] [--json]: the documents that hold all (or any) of
// the words, by offset and name.
#include "command.h"
#include "db/namestore.h"
#include "json.h"
#include "query/query.h"
#include "text/textstore.h"

namespace ftindex::tool {
namespace {

// How much of a document's first line a result line shows.
constexpr size_t kMaxLineBytes = 200;

// A name as a field of a line: as recorded, but for the bytes that would end the field or the
// line, and the backslash, written \xNN; "-" for a document without a name (a recorded name is
// absolute, so it never is "-").
std::string nameField(std::optional<std::string_view> name) {
  if (!name) return "-";
  std::string field;
  for (unsigned char c : *name)
    field += c < 0x20 || c == 0x7f || c == '\\' ? format("\\x%02x", c) : std::string(1, static_cast<char>(c));
  return field;
}

class Answer {
 public:
  Answer(Context& ctx, bool text) : ctx_(ctx), text_(text), names_(ctx.db.names) {}

  // "OFFSET<tab>NAME<tab>FIRST LINE", or with --text the document's whole text under a line that
  // names it. Where a damaged list names no document, the bytes after the offset as the console's
  // S shows them, after its warning.
  void print(TEXTPTR doc) {
    const std::optional<std::string_view> name = names_.nameOf(doc);
    if (!text_) {
      std::optional<std::string> line = firstLine(ctx_.db.text, doc, kMaxLineBytes);
      std::fprintf(ctx_.out, "%d\t%s\t%s\n", doc, nameField(name).c_str(),
                   line ? line->c_str() : "(no document starts here)");
      return;
    }
    std::fprintf(ctx_.out, "-------document at %d%s-----\n", doc, name ? (": " + nameField(name)).c_str() : "");
    if (!startsDocument(ctx_.db.text, doc))
      std::fprintf(ctx_.out, "pr_msg: WARNING -document does not start with TAG at %ld\n", static_cast<long>(doc));
    if (std::optional<std::string_view> text = textAfter(ctx_.db.text, doc))
      std::fwrite(text->data(), 1, text->size(), ctx_.out);
  }

  // {"offset", "name", "startsDocument", and "firstLine" or with --text "text"}; a name, a first
  // line or a text that is not there is null.
  void write(JsonWriter& json, TEXTPTR doc) {
    const bool starts = startsDocument(ctx_.db.text, doc);
    json.beginObject(JsonWriter::Layout::Inline);
    json.key("offset");
    json.number(int64_t{doc});
    json.key("name");
    if (std::optional<std::string_view> name = names_.nameOf(doc))
      json.string(*name);
    else
      json.null();
    json.key("startsDocument");
    json.boolean(starts);
    json.key(text_ ? "text" : "firstLine");
    const std::optional<std::string> shown = text_ ? std::optional<std::string>(textAfter(ctx_.db.text, doc))
                                                   : firstLine(ctx_.db.text, doc, kMaxLineBytes);
    if (shown)
      json.string(*shown);
    else
      json.null();
    json.end();
  }

 private:
  Context& ctx_;
  bool text_;
  const DocumentNames names_;
};

int runQuery(Context& ctx, const Arguments& args) {
  const DocumentsOutcome found = query(ctx.db, args.operands, args.has("any"));
  std::fputs(found.said.c_str(), ctx.err);  // refused words are reported there
  if (!found.status.ok()) return unusable(ctx, found.status);
  Answer answer(ctx, args.has("text"));
  if (!args.has("json")) {
    for (TEXTPTR doc : found.documents) answer.print(doc);
    return kSuccess;
  }
  JsonWriter json(ctx.out);
  json.beginObject();
  json.key("documents");
  json.beginArray();
  for (TEXTPTR doc : found.documents) answer.write(json, doc);
  json.endAll();
  return kSuccess;
}

}  // namespace

const Command& queryCommand() {
  static const Command command{
      "query", "list the documents that hold all (or any) of some words",
      "Usage: ftindex-tool [-C DIR] query WORD... [--any] [--text] [--json]\n"
      "\n"
      "Prints the documents that contain every WORD (with --any: at least one of them), in\n"
      "the order they were added, each once, as a line of three fields separated by tabs:\n"
      "the document's offset in TEXTFILE, its name (the absolute path it was inserted from,\n"
      "as DOCNAMES records it; '-' for a document without one) and its first line (at most\n"
      "200 bytes of it). In the name, a control character or a backslash is written \\xNN.\n"
      "The words are filtered like a search word of the console's s: lower-cased, and a\n"
      "common word or one that is not all letters is reported on standard error and left\n"
      "out. As in the console, only about the first eight letters of a word count.\n"
      "\n"
      "Options:\n"
      "  --any    documents that contain at least one of the words\n"
      "  --text   print each document's whole text under a line\n"
      "           '-------document at OFFSET: NAME-----' instead of its first line\n"
      "  --json   print one JSON object: \"documents\", an array of objects with \"offset\",\n"
      "           \"name\" (null for none), \"startsDocument\" and \"firstLine\" (with --text,\n"
      "           \"text\"); see the manual page for how bytes are written\n",
      {{"any"}, {"text"}, {"json"}}, {1, SIZE_MAX, "expected at least one word"}, Opens::Database, runQuery};
  return command;
}

}  // namespace ftindex::tool
