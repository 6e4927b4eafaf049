// ftindex-tool prefix P [--json] [--keys]: the words that begin with P and how many documents hold
// each, or the keys that start with P.
#include "answersjson.h"
#include "command.h"
#include "postings/blockstore.h"
#include "query/query.h"
#include "search/docwords.h"
#include "search/search.h"
#include "text/scanner.h"
#include "text/wordfilter.h"

namespace ftindex::tool {
namespace {

// "word:N" lines, N the documents that hold the word.
Status printWords(std::FILE* out, const std::vector<PrefixWord>& words) {
  // A failed write isn't noticed here: the status is OK regardless, and main reports the failure
  // when it closes standard output.
  for (const PrefixWord& w : words) std::fprintf(out, "%s:%zu\n", w.word.c_str(), w.documents);
  return Status();
}

// {"words": [{"word", "documents"}]}.
Status writeWords(std::FILE* out, const std::vector<PrefixWord>& words) {
  JsonWriter json(out);
  json.beginObject();
  json.key("words");
  // Opened before the loop, so that no words at all still gives an array, an empty one.
  json.beginArray();
  for (const PrefixWord& w : words) {
    json.beginObject(JsonWriter::Layout::Inline);
    json.key("word");
    json.string(w.word);
    json.key("documents");
    // The cast picks an overload: a size_t converts equally well to int64_t and to double, so the
    // call would be ambiguous without it.
    json.number(static_cast<int64_t>(w.documents));
    // Closes this word's object only; the array stays open for the next word, and endAll() closes
    // it and the outer object.
    json.end();
  }
  json.endAll();
  return Status();
}

// The words of the documents that begin with `p` (searchable already), and how many documents
// hold each.
int runWordPrefix(Context& ctx, const Arguments& args, const std::string& p) {
  const DocWords words = DocWords::load(ctx.db.lock().directory(), ctx.db.text(), ctx.db.wordFormat());
  // The whole list is found before a byte of it is printed, so a search that fails leaves no
  // partial answer on standard output.
  const Result<std::vector<PrefixWord>> found = wordsWithPrefix(ctx.db, words, p);
  if (!found.ok()) return unusable(ctx, found.status());
  // The two count forms are left unset. The option table has no --count, so printAnswer doesn't
  // reach them; adding that option means supplying both here and in runKeyPrefix.
  return printAnswer(ctx, args,
                     {.lines = [&] { return printWords(ctx.out, *found); },
                      .json = [&] { return writeWords(ctx.out, *found); }});
}

// "key:count" lines, or {"keys": [{"key", "count"}]}, of the keys that start with `p`.
int runKeyPrefix(Context& ctx, const Arguments& args, const std::string& p) {
  // Nothing is searched on this line: the lambda is the query, which keyCountLines or writeKeys is
  // given to run with a visitor of its own. It holds `ctx` and `p` by reference, so it must not
  // outlive this call. Of what prefix() returns only the status is passed on.
  const KeyQuery keys = [&](const EntryVisitor& f) { return prefix(ctx.db, p, f).status; };
  return printAnswer(ctx, args,
                     {.lines = [&] { return keyCountLines(ctx.db, keys, printTo(ctx.out)); },
                      .json = [&] { return writeKeys(ctx.out, ctx.db, keys); }});
}

int runPrefix(Context& ctx, const Arguments& args) {
  // Refused before anything is read, as prefix() would refuse it.
  const std::string& p = args.operands[0];
  // The result serves two ends: nullopt refuses the prefix for both kinds of listing, while the
  // searchable form itself goes to the word listing only. The key listing is given the operand as
  // typed.
  const std::optional<std::string> searchable = searchablePrefix(p, ctx.db.wordFormat());
  if (!searchable) {
    // The message goes out as it is, without unusable(), because the fault lies in the operand and
    // not in the database; the exit status is 2 either way.
    std::fputs(messages::linesOf(FilteredWord{p, FilteredWord::Verdict::Illegal}).c_str(), ctx.err);
    return kUnusable;
  }
  return args.has("keys") ? runKeyPrefix(ctx, args, p) : runWordPrefix(ctx, args, *searchable);
}

}  // namespace

const Command& prefixCommand() {
  // A function-local static, so the reference returned stays valid for the whole run and the
  // object exists by the time main.cpp's table asks for it. Opens::Database has runCommand open
  // the database read-only before runPrefix, which relies on that for its word format, and {1, 1}
  // guarantees its one operand.
  static const Command command{
      "prefix", "list the words that begin with a prefix",
      "Usage: ftindex-tool [-C DIR] prefix P [--json] [--keys]\n"
      "\n"
      "Prints the words of the documents that begin with P (case aside), one 'word:count'\n"
      "line each in byte order, with the number of documents that hold the word. P must be\n"
      "all letters (in a unicode database, one word, folded as words are: 'CAF' lists\n"
      "'cafe'); otherwise it is reported on standard error (exit status 2). Common words\n"
      "are listed too: the text holds them, though the tree does not.\n"
      "The tree's keys that start with P give the documents to look in; what each of them\n"
      "holds, DOCWORDS tells (see query).\n"
      "\n"
      "With --keys, prints the keys that start with P (lower-cased) instead, one 'key:count'\n"
      "line each in key order, with the number of entries in the key's posting list.\n"
      "Keys are ordered by a key value that tells apart only about the first eight letters\n"
      "of a word. A prefix of up to seven letters finds exactly the keys that start with it;\n"
      "every word that starts with a longer prefix has the prefix's own key value, so such a\n"
      "prefix finds the one key equal to it, if any ('interesting' finds 'interest').\n"
      "The search reads one root-to-leaf path and the leaves that hold the answer.\n"
      "\n"
      "Options:\n"
      "  --json   print one JSON object: \"words\", an array of objects with \"word\" and\n"
      "           \"documents\" (with --keys: \"keys\", of objects with \"key\" and \"count\")\n"
      "  --keys   the keys that start with P, as above\n",
      {{"json"}, {"keys"}}, {1, 1, "expected one prefix"}, Opens::Database, runPrefix};
  return command;
}

}  // namespace ftindex::tool
