// ftindex-tool range, near, prefix, query and dot on a small database that the console built.
#include <gtest/gtest.h>

#include <cstdlib>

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

  Console console{"64 1.5\n"};
};

TEST_F(QueryTool, RangeAndPrefixListKeysWithTheirCounts) {
  Outcome range = console.tool({"range", "F", "b"});
  EXPECT_EQ(range.out, "barks:1\nbears:1\nbrown:2\ncat:1\ndog:2\n");
  EXPECT_EQ(range.status, 0);
  EXPECT_EQ(console.tool({"range", "b", "f", "--count"}).out, "5\n");
  EXPECT_EQ(console.tool({"prefix", "Fo"}).out, "forest:1\nfox:1\nfoxes:1\n");
  EXPECT_EQ(console.tool({"prefix", "foxe"}).out, "foxes:1\n");
  EXPECT_EQ(console.tool({"prefix", "foxesx"}).out, "");
}

TEST_F(QueryTool, NearListsPairsByFirstKeyThenSecond) {
  EXPECT_EQ(console.tool({"near", "0.001"}).out,
            "forest fox 0.000317619\nforest foxes 0.000366208\nfox foxes 4.8589e-05\n");
  EXPECT_EQ(console.tool({"near", "0.1", "--count"}).out, "5\n");
  EXPECT_EQ(console.tool({"near", "0"}).out, "");
}

TEST_F(QueryTool, QueryPrintsDocumentsByFirstLineOrWholeText) {
  EXPECT_EQ(console.tool({"query", "dog", "LAZY"}).out, "0\tThe quick brown fox\n46\tA lazy cat sleeps.\n");
  EXPECT_EQ(console.tool({"query", "dog", "cat"}).out, "46\tA lazy cat sleeps.\n");
  EXPECT_EQ(console.tool({"query", "fox", "cat", "--any"}).out, "0\tThe quick brown fox\n46\tA lazy cat sleeps.\n");
  EXPECT_EQ(console.tool({"query", "forest", "--text"}).out,
            "-------document at 92-----\nBrown bears and brown foxes\nlive in the forest.\n");
  EXPECT_EQ(console.tool({"query", "unicorn"}).out, "");
}

TEST_F(QueryTool, RefusedWordsAreReportedOnTheErrorStream) {
  Outcome common = console.tool({"range", "the", "dog"});
  EXPECT_EQ(common.out, "");
  EXPECT_EQ(common.err, "\"the\" is a common word - no searching is done\n");
  EXPECT_EQ(common.status, 2);
  EXPECT_EQ(console.tool({"prefix", "b4"}).err, "illegal word:|b4|\n");
  Outcome partly = console.tool({"query", "the", "cat"});
  EXPECT_EQ(partly.out, "46\tA lazy cat sleeps.\n");
  EXPECT_EQ(partly.err, "\"the\" is a common word - no searching is done\n");
  EXPECT_EQ(partly.status, 0);
}

TEST_F(QueryTool, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"range", "a"},     {"range", "b", "c", "--all"}, {"near"},         {"near", "-1"},
      {"near", "x"},      {"prefix"},                   {"query"},        {"query", "--every", "dog"},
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
