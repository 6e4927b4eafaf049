// ftindex-tool query QUERY... [--limit N] [--order=rank|insertion] [--count] [--color=WHEN]
// [--json] [--text] [--any] [--keys]: the documents that answer a query, ranked, each with a
// snippet; "query -" answers one query a line of standard input. With --keys, the documents of
// keys rather than words, in the order they were added.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <variant>

#include "command.h"
#include "db/namestore.h"
#include "json.h"
#include "query/documentprint.h"
#include "query/query.h"
#include "search/docwords.h"
#include "search/search.h"
#include "text/textstore.h"
#include "util/output.h"

namespace ftindex::tool {
namespace {

// How much of a document's first line a result line of --keys shows.
constexpr size_t kMaxLineBytes = 200;

// `bytes` as a field of a line: as they are, but for the control bytes, which would end the field
// or the line or reach the terminal as a command, and the backslash, written \xNN.
std::string lineField(std::string_view bytes) {
  std::string field;
  for (unsigned char c : bytes)
    field += c < 0x20 || c == 0x7f || c == '\\' ? format("\\x%02x", c) : std::string(1, static_cast<char>(c));
  return field;
}

// A name as a field of a line (lineField); "-" for a document without a name (a recorded name is
// absolute, so it never is "-").
std::string nameField(std::optional<std::string_view> name) { return name ? lineField(*name) : "-"; }

class Answer {
 public:
  Answer(Context& ctx, bool text) : ctx_(ctx), text_(text), names_(ctx.db.names()) {}

  // "OFFSET<tab>NAME<tab>FIRST LINE", the first line a field as the name is, or with --text the
  // document's whole text, as stored, under a line that names it. Where a damaged list names no
  // document, the bytes after the offset as the console's S shows them, after its warning.
  void print(TEXTPTR doc) {
    const std::optional<std::string_view> name = names_.nameOf(doc);
    if (!text_) {
      std::optional<std::string> line = firstLine(ctx_.db.text(), doc, kMaxLineBytes);
      std::fprintf(ctx_.out, "%d\t%s\t%s\n", doc, nameField(name).c_str(),
                   line ? lineField(*line).c_str() : "(no document starts here)");
      return;
    }
    std::fprintf(ctx_.out, "-------document at %d%s-----\n", doc, name ? (": " + nameField(name)).c_str() : "");
    pr_msg(ctx_.out, ctx_.db, doc);
  }

  // {"offset", "name", "startsDocument", and "firstLine" or with --text "text"}; a name, a first
  // line or a text that is not there is null.
  void write(JsonWriter& json, TEXTPTR doc) {
    const bool starts = startsDocument(ctx_.db.text(), doc);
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
    const std::optional<std::string> shown = text_ ? std::optional<std::string>(textAfter(ctx_.db.text(), doc))
                                                   : firstLine(ctx_.db.text(), doc, kMaxLineBytes);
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

int runKeyQuery(Context& ctx, const Arguments& args) {
  const DocumentsOutcome found = query(ctx.db, args.operands, args.has("any"));
  std::fputs(messages::linesOf(found.filtered).c_str(), ctx.err);  // refused words are reported there
  if (!found.status.ok()) return unusable(ctx, found.status);
  Answer answer(ctx, args.has("text"));
  const int status = found.documents.empty() ? kNothingFound : kSuccess;
  if (!args.has("json")) {
    for (TEXTPTR doc : found.documents) answer.print(doc);
    return status;
  }
  JsonWriter json(ctx.out);
  json.beginObject();
  json.key("documents");
  json.beginArray();
  for (TEXTPTR doc : found.documents) answer.write(json, doc);
  json.endAll();
  return status;
}

// What a search prints, as its options ask.
struct Presentation {
  bool json = false;
  bool count = false;
  bool text = false;
  bool color = false;
  SearchParams options;
};

// The options of a search, or the usage mistake among them.
std::variant<Presentation, std::string> presentationOf(const Context& ctx, const Arguments& args) {
  Presentation p;
  p.json = args.has("json");
  p.count = args.has("count");
  p.text = args.has("text");
  if (std::optional<std::string> limit = args.value("limit")) {
    char* end = nullptr;
    const long n = std::strtol(limit->c_str(), &end, 10);
    if (limit->empty() || *end != '\0' || n < 0) return "--limit needs a number of at least 0, not '" + *limit + "'";
    p.options.limit = static_cast<size_t>(n);
  }
  if (std::optional<std::string> order = args.value("order")) {
    if (*order == "insertion")
      p.options.order = SearchParams::Order::Insertion;
    else if (*order != "rank")
      return "--order is rank or insertion, not '" + *order + "'";
  }
  const std::string color = args.value("color").value_or("auto");
  if (color != "auto" && color != "always" && color != "never")
    return "--color is auto, always or never, not '" + color + "'";
  p.color = color == "always" || (color == "auto" && isatty(fileno(ctx.out)));
  return p;
}

// The snippet with its matches set off for a terminal, as grep colours them.
std::string highlighted(const SearchHit& hit) {
  std::string out;
  size_t at = 0;
  for (const SnippetSpan& span : hit.spans) {
    out.append(hit.snippet, at, span.begin - at);
    out += "\x1b[01;31m" + hit.snippet.substr(span.begin, span.end - span.begin) + "\x1b[m";
    at = span.end;
  }
  return out + hit.snippet.substr(at);
}

class Searching {
 public:
  Searching(Context& ctx, const Presentation& p)
      : ctx_(ctx), p_(p), names_(ctx.db.names()) {}

  // Answers `query`; returns its exit status: 0 something matched, 1 nothing did, 2 an error.
  int answer(const std::string& query) {
    // DOCWORDS is read once a query can be searched: reading it may mean reading every document
    // inserted since it was last saved, which a mistyped query need not wait for.
    const ParsedQuery parsed = parseQuery(query, ctx_.db.wordFormat());
    if (parsed.error.ok() && !wordsRead_) {
      words_ = DocWords::load(ctx_.db.lock().directory(), ctx_.db.text(), ctx_.db.wordFormat());
      wordsRead_ = true;
    }
    const SearchOutcome found = search(ctx_.db, words_, parsed, p_.options);
    // A query refused whole says why in its one line, the refused terms included.
    if (!parsed.error.ok()) {
      const std::string refusal = messages::queryRefusal(parsed.error, parsed.notes);
      std::fprintf(ctx_.err, "ftindex-tool: query: %s\n", refusal.c_str());
      if (p_.json) writeError(query, refusal);
      return kUnusable;
    }
    for (const Status& note : found.notes)
      std::fprintf(ctx_.err, "ftindex-tool: query: %s; searched without it\n", messages::reasonOf(note).c_str());
    if (!found.status.ok()) return unusable(ctx_, found.status);
    if (p_.json)
      write(query, found);
    else
      print(found);
    return found.count > 0 ? kSuccess : kNothingFound;
  }

 private:
  void print(const SearchOutcome& found) {
    if (p_.count) {
      std::fprintf(ctx_.out, "%zu\n", found.count);
      return;
    }
    for (const SearchHit& hit : found.hits) {
      std::fprintf(ctx_.out, "%d\t%s\t%.4f", hit.document, nameField(names_.nameOf(hit.document)).c_str(), hit.score);
      if (std::optional<std::string_view> title = names_.titleOf(hit.document))
        std::fprintf(ctx_.out, "\t%s", nameField(title).c_str());
      std::fputc('\n', ctx_.out);
      if (p_.text) {
        if (std::optional<std::string_view> text = documentText(ctx_.db.text(), hit.document))
          io::writeMapped(ctx_.out, ctx_.db.text().file(), hit.document + 1, *text);
      } else {
        std::fprintf(ctx_.out, "  %s\n", (p_.color ? highlighted(hit) : hit.snippet).c_str());
      }
    }
  }

  // One line: {"query", "count", "hits": [{"offset", "name", "title" (when its content gave the
  // document one), "score", "snippet" or "text", "spans"}]}.
  void write(const std::string& query, const SearchOutcome& found) {
    JsonWriter json(ctx_.out);
    json.beginObject(JsonWriter::Layout::Inline);
    json.key("query");
    json.string(query);
    json.key("count");
    json.number(static_cast<int64_t>(found.count));
    if (!p_.count) {
      json.key("hits");
      json.beginArray(JsonWriter::Layout::Inline);
      for (const SearchHit& hit : found.hits) writeHit(json, hit);
      json.end();
    }
    json.end();
  }

  void writeHit(JsonWriter& json, const SearchHit& hit) {
    json.beginObject(JsonWriter::Layout::Inline);
    json.key("offset");
    json.number(int64_t{hit.document});
    json.key("name");
    if (std::optional<std::string_view> name = names_.nameOf(hit.document))
      json.string(*name);
    else
      json.null();
    if (std::optional<std::string_view> title = names_.titleOf(hit.document)) {
      json.key("title");
      json.string(*title);
    }
    json.key("score");
    json.number(hit.score);
    if (p_.text) {
      json.key("text");
      json.string(documentText(ctx_.db.text(), hit.document).value_or(std::string_view()));
    } else {
      json.key("snippet");
      json.string(hit.snippet);
      json.key("spans");
      json.beginArray(JsonWriter::Layout::Inline);
      for (const SnippetSpan& span : hit.spans) {
        json.beginArray(JsonWriter::Layout::Inline);
        json.number(static_cast<int64_t>(span.begin));
        json.number(static_cast<int64_t>(span.end));
        json.end();
      }
      json.end();
    }
    json.end();
  }

  void writeError(const std::string& query, const std::string& error) {
    JsonWriter json(ctx_.out);
    json.beginObject(JsonWriter::Layout::Inline);
    json.key("query");
    json.string(query);
    json.key("error");
    json.string(error);
    json.end();
  }

  Context& ctx_;
  const Presentation& p_;
  const DocumentNames names_;
  DocWords words_;  // read for the first query that can be searched
  bool wordsRead_ = false;
};

// The operands as one query; with --any, each operand a term of its own, joined by OR.
std::string queryOf(const Arguments& args) {
  std::string query;
  for (const std::string& operand : args.operands) {
    if (!query.empty()) query += args.has("any") ? " OR " : " ";
    query += operand;
  }
  return query;
}

// "query -": one query a line; the status is the worst of them: 2 when one failed, else 0 when
// any matched, else 1.
int answerEachLine(Searching& searching) {
  bool failed = false, matched = false;
  std::string line;
  while (std::getline(std::cin, line)) {
    const int answered = searching.answer(line);
    failed |= answered == kUnusable;
    matched |= answered == kSuccess;
  }
  return failed ? kUnusable : matched ? kSuccess : kNothingFound;
}

int runQuery(Context& ctx, const Arguments& args) {
  if (args.has("keys")) return runKeyQuery(ctx, args);
  const std::variant<Presentation, std::string> read = presentationOf(ctx, args);
  if (const std::string* mistake = std::get_if<std::string>(&read)) return usageError(ctx, queryCommand(), *mistake);
  Searching searching(ctx, std::get<Presentation>(read));
  if (args.operands.size() == 1 && args.operands[0] == "-") return answerEachLine(searching);
  return searching.answer(queryOf(args));
}

}  // namespace

const Command& queryCommand() {
  static const Command command{
      "query", "find the documents that answer a query, best first",
      "Usage: ftindex-tool [-C DIR] query [OPTIONS] QUERY...\n"
      "       ftindex-tool [-C DIR] query [OPTIONS] -\n"
      "\n"
      "Finds the documents that answer QUERY (the operands, joined by blanks) and prints the\n"
      "best of them, each as a line 'OFFSET<tab>NAME<tab>SCORE' (the document's offset in\n"
      "TEXTFILE, its name as DOCNAMES records it or '-', its BM25 score) and an indented\n"
      "snippet: the words around its best match. With '-' it reads one query a line from\n"
      "standard input and answers each in turn.\n"
      "\n"
      "A query is made of terms; a document answers when it holds all of them:\n"
      "  word       the word, whole, whatever its case: 'distribution' is not 'distributions'\n"
      "  pre*       a word that begins with 'pre'\n"
      "  \"a b c\"    the words one right after another, common words included\n"
      "  -term      a document that does not hold the term\n"
      "  OR         between terms: either; 'a b OR c' is (a and b) or c\n"
      "In a letters database a word is a run of the letters A-Z and a-z. In a unicode one it\n"
      "is a run of letters, marks and digits of any script, case and accents aside, and a term\n"
      "that reads as several words is their phrase: 'x86-64', or a run of Han or kana\n"
      "characters, each a word of its own. A common word ('the', 'of', ...) is not\n"
      "indexed and is left out of a query, with a note on standard error; a query of only\n"
      "such words is an error. Put a query that begins with '-' after '--'.\n"
      "\n"
      "Options:\n"
      "  --limit N          print at most N documents (default 10; 0 for all)\n"
      "  --order=ORDER      rank (default: best first) or insertion (the order they were added)\n"
      "  --count            print only the number of documents that answer\n"
      "  --color=WHEN       set off the matched words: auto (on a terminal), always, never\n"
      "  --text             print each document's whole text instead of its snippet\n"
      "  --json             print one line of JSON a query: \"query\", \"count\" and \"hits\", an\n"
      "                     array of objects with \"offset\", \"name\", \"score\", \"snippet\" and\n"
      "                     \"spans\" (the byte ranges of the matches in the snippet); an error is\n"
      "                     {\"query\", \"error\"}\n"
      "  --any              join the operands by OR\n"
      "  --keys             the documents of the words' keys instead (in a letters database\n"
      "                     only about the first eight letters of a word count), in the order\n"
      "                     they were added, as lines 'OFFSET<tab>NAME<tab>FIRST LINE'; with\n"
      "                     --text their whole texts; the words are filtered like the console's s\n"
      "\n"
      "Exit status: 0 some document answered, 1 none did, 2 an error (for '-': the worst).\n",
      {{"limit", 0, "a number"}, {"order", 0, "rank or insertion"}, {"count"}, {"color", 0, "auto, always or never"},
       {"text"}, {"json"}, {"any"}, {"keys"}},
      {1, SIZE_MAX, "expected a query"}, Opens::Database, runQuery};
  return command;
}

}  // namespace ftindex::tool
