// ftindex-tool range, near, prefix, query and dot on a small database that the console built: the
// key-level answers (prefix --keys, query --keys) and their output; search_tool_test.cpp has the
// word-level ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/harness.h"

namespace ftindex::testing {
namespace {

// Three documents, inserted with pages of 64 bytes so that the tree has three levels.
class QueryTool : public ::testing::Test {
 protected:
  void SetUp() override {
    console.write("d1", "The quick brown fox\njumps over the lazy dog.\n");
    console.write("d2", "A lazy cat sleeps.\nThe dog barks at the cat.\n");
    console.write("d3", "Brown bears and brown foxes\nlive in the forest.\n");
    ASSERT_EQ(console.run("i d1\ni d2\ni d3\nx\n").status, 0);
  }

  // The name that DOCNAMES records for `file` of the console's directory, inserted by a relative
  // name: the working directory as the system gives it, joined with the name.
  std::string name(const std::string& file) const {
    return std::filesystem::canonical(console.dir().path()).string() + "/" + file;
  }

  Console console{"64 1.5\n"};
};

TEST_F(QueryTool, RangeAndPrefixListKeysWithTheirCounts) {
  Outcome range = console.tool({"range", "F", "b"});
  EXPECT_EQ(range.out, "barks:1\nbears:1\nbrown:2\ncat:1\ndog:2\n");
  EXPECT_EQ(range.status, 0);
  EXPECT_EQ(console.tool({"range", "b", "f", "--count"}).out, "5\n");
  EXPECT_EQ(console.tool({"prefix", "--keys", "Fo"}).out, "forest:1\nfox:1\nfoxes:1\n");
  EXPECT_EQ(console.tool({"prefix", "--keys", "foxe"}).out, "foxes:1\n");
  EXPECT_EQ(console.tool({"prefix", "--keys", "foxesx"}).out, "");
}

TEST_F(QueryTool, NearListsPairsByFirstKeyThenSecond) {
  EXPECT_EQ(console.tool({"near", "0.001"}).out,
            "forest fox 0.000317619\nforest foxes 0.000366208\nfox foxes 4.8589e-05\n");
  EXPECT_EQ(console.tool({"near", "0.1", "--count"}).out, "5\n");
  EXPECT_EQ(console.tool({"near", "0"}).out, "");
}

TEST_F(QueryTool, QueryPrintsDocumentsByOffsetNameAndFirstLineOrWholeText) {
  EXPECT_EQ(console.tool({"query", "--keys", "dog", "LAZY"}).out,
            "0\t" + name("d1") + "\tThe quick brown fox\n46\t" + name("d2") + "\tA lazy cat sleeps.\n");
  EXPECT_EQ(console.tool({"query", "--keys", "dog", "cat"}).out, "46\t" + name("d2") + "\tA lazy cat sleeps.\n");
  EXPECT_EQ(console.tool({"query", "--keys", "fox", "cat", "--any"}).out,
            "0\t" + name("d1") + "\tThe quick brown fox\n46\t" + name("d2") + "\tA lazy cat sleeps.\n");
  EXPECT_EQ(console.tool({"query", "--keys", "forest", "--text"}).out,
            "-------document at 92: " + name("d3") + "-----\nBrown bears and brown foxes\nlive in the forest.\n");
  EXPECT_EQ(console.tool({"query", "--keys", "unicorn"}).out, "");

  // A document inserted before its names were kept, and a name with a backslash.
  std::filesystem::remove(console.dir().file("DOCNAMES"));
  console.write("back\\slash", "A bear in the forest.\n");
  ASSERT_EQ(console.run("i back\\slash\nx\n").status, 0);
  EXPECT_EQ(console.tool({"query", "--keys", "forest"}).out,
            "92\t-\tBrown bears and brown foxes\n141\t" + name("back\\x5cslash") + "\tA bear in the forest.\n");

  // Control bytes of a first line reach the terminal escaped as those of a name are, not as
  // commands to it (here: set its title, turn red); --text and the console's S show them stored.
  const std::string title = "\033]0;TITLE\a\033[31m Bears\n";
  console.write("title", title);
  ASSERT_EQ(console.run("i title\nx\n").status, 0);
  EXPECT_EQ(console.tool({"query", "--keys", "bears"}).out,
            "92\t-\tBrown bears and brown foxes\n164\t" + name("title") + "\t\\x1b]0;TITLE\\x07\\x1b[31m Bears\n");
  EXPECT_EQ(console.tool({"query", "--keys", "title", "--text"}).out,
            "-------document at 164: " + name("title") + "-----\n" + title);
  EXPECT_NE(console.run("S title\nx\n").out.find("-------document #1-----\n" + title + "\n"), std::string::npos);
}

TEST_F(QueryTool, RefusedWordsAreReportedOnTheErrorStream) {
  Outcome common = console.tool({"range", "the", "dog"});
  EXPECT_EQ(common.out, "");
  EXPECT_EQ(common.err, "\"the\" is a common word - no searching is done\n");
  EXPECT_EQ(common.status, 2);
  EXPECT_EQ(console.tool({"prefix", "b4"}).err, "illegal word:|b4|\n");
  Outcome partly = console.tool({"query", "--keys", "the", "cat"});
  EXPECT_EQ(partly.out, "46\t" + name("d2") + "\tA lazy cat sleeps.\n");
  EXPECT_EQ(partly.err, "\"the\" is a common word - no searching is done\n");
  EXPECT_EQ(partly.status, 0);
}

// The text form of each answer, rendered by Python from the --json form: one JSON document that
// parses, with the same answer. A name comes back byte for byte, a byte that is not UTF-8 as the
// lone surrogate that Python's surrogateescape turns back into it.
TEST_F(QueryTool, JsonAnswersParseAndHoldWhatTheTextShows) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string odd = "caf\xc3\xa9-\xff\x01";  // UTF-8, a byte that is none, a control character
  console.write(odd, "Foxes in the forest.\n");
  ASSERT_EQ(console.run("i " + odd + "\nx\n").status, 0);
  const std::string prelude =
      "import json, sys\n"
      "def name(text): return text.encode('utf-8', 'surrogateescape')\n"
      "d = json.load(sys.stdin)\n";
  struct Case {
    std::vector<std::string> args;
    std::string render;  // Python printing the text form from the JSON document d
  };
  const Case cases[] = {
      {{"range", "b", "f"}, "for k in d['keys']: print(f\"{k['key']}:{k['count']}\")"},
      {{"range", "b", "f", "--count"}, "print(d['count'])"},
      {{"prefix", "--keys", "fo"}, "for k in d['keys']: print(f\"{k['key']}:{k['count']}\")"},
      {{"prefix", "fo"}, "for w in d['words']: print(f\"{w['word']}:{w['documents']}\")"},
      {{"near", "0.001"}, "for p in d['pairs']: print(f\"{p['first']} {p['second']} {p['distance']:g}\")"},
      {{"near", "0.1", "--count"}, "print(d['count'])"},
      {{"check", "--deep"},
       "s = d['summary']\n"
       "print(f\"no problems: {s['pages']} pages, {s['keys']} keys, {s['postings']} postings, "
       "{s['documents']} documents\")"},
      {{"query", "--keys", "fox", "forest", "--any"},
       "for x in d['documents']:\n"
       "  shown = name(x['name']).replace(b'\\x01', b'\\\\x01')\n"
       "  sys.stdout.buffer.write(b'%d\\t%s\\t%s\\n' % (x['offset'], shown, x['firstLine'].encode()))"},
      {{"query", "fox", "forest", "--any"},
       "for h in d['hits']:\n"
       "  shown = name(h['name']).replace(b'\\x01', b'\\\\x01')\n"
       "  sys.stdout.buffer.write(b'%d\\t%s\\t%.4f\\n  %s\\n' % (h['offset'], shown, h['score'], name(h['snippet'])))"},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& arg : c.args) command += " '" + arg + "'";
    console.write("render.py", prelude + c.render + "\n");
    const Outcome rendered = console.run("", "/bin/sh", {"-c", FTINDEX_TOOL + command + " --json | python3 render.py"});
    EXPECT_EQ(rendered.err, "") << command;
    EXPECT_EQ(rendered.out, console.tool(c.args).out) << command;
  }

  // Problem lines quote what they name; they are JSON strings like any other.
  std::filesystem::resize_file(console.dir().file("B-TREE_FILE"), 100);
  for (const char* command : {"stats", "check"}) {
    const std::string script = FTINDEX_TOOL + std::string(" ") + command + " --json | python3 -m json.tool";
    const Outcome parsed = console.run("", "/bin/sh", {"-c", script});
    EXPECT_EQ(parsed.status, 0) << command << parsed.err;
  }
}

TEST_F(QueryTool, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"range", "a"},     {"range", "b", "c", "--all"}, {"near"},         {"near", "-1"},
      {"near", "x"},      {"prefix"},                   {"query"},        {"query", "--every", "dog"},
      {"query", "--limit", "x", "dog"}, {"query", "--limit=-1", "dog"}, {"query", "--order=best", "dog"},
      {"query", "--color=sometimes", "dog"},
      {"dot", "--max-pages"}, {"dot", "--max-pages", "0"}, {"dot", "extra"},
  };
  for (const auto& args : cases) {
    Outcome outcome = console.tool(args);
    EXPECT_EQ(outcome.status, 2) << args[0] << " " << args.size();
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err.find("Try 'ftindex-tool help " + args[0] + "'."), std::string::npos) << outcome.err;
  }
  for (const char* command : {"range", "near", "prefix", "query", "dot"})
    EXPECT_EQ(console.tool({command, "--help"}).out.rfind(std::string("Usage: ftindex-tool [-C DIR] ") + command, 0), 0u);
}

TEST_F(QueryTool, DotDrawsEveryPageAndRenders) {
  Outcome all = console.tool({"dot"});
  ASSERT_EQ(all.status, 0);
  EXPECT_EQ(all.out.rfind("digraph btree {\n", 0), 0u);
  for (int page = 1; page <= 9; ++page)
    EXPECT_NE(all.out.find("  p" + std::to_string(page) + " [label="), std::string::npos) << page;
  EXPECT_EQ(all.out.find("  p10 [label="), std::string::npos);
  EXPECT_NE(console.tool({"dot", "--max-pages", "3"}).out.find("label=\"first 3 of 9 pages\""), std::string::npos);

  if (std::system("command -v dot >/dev/null 2>&1") != 0) GTEST_SKIP() << "Graphviz dot is not installed";
  console.write("tree.dot", all.out);
  std::string command = "cd " + console.dir().path() + " && dot -Tpng tree.dot -o tree.png 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_FALSE(console.file("tree.png").empty());
}

}  // namespace
}  // namespace ftindex::testing
