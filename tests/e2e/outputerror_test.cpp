// Output errors: a program whose standard output can't take what it prints (here /dev/full,
// where every write fails with ENOSPC) says so in one line on standard error and fails, the
// console with 255 and every ftindex-tool command with 2, instead of ending as if its results had
// been delivered. What the command does to the database is done all the same.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace ftindex::testing {
namespace {

constexpr const char* kFull = "/dev/full";
const std::string kToolLine = "ftindex-tool: write error on standard output: No space left on device\n";
const std::string kConsoleLine = "ftindex: write error on standard output: No space left on device\n";

// A database with enough documents that every query has answers to print, one of them longer
// than any stdio buffer.
void fill(Console& console) {
  std::string script;
  for (int k = 0; k < 30; ++k) {
    std::string text = "Owls hunt voles at night; foxes hunt rabbits at dawn. Document " + std::to_string(k) + ".\n";
    if (k == 7) text += std::string(100000, 'o') + "\n";  // a word too long for a key: skipped
    console.write("doc" + std::to_string(k), text);
    script += "i doc" + std::to_string(k) + "\n";
  }
  ASSERT_EQ(console.run(script + "x\n").status, 0);
}

struct ToolCase {
  std::vector<std::string> args;
  int status;  // with standard output where it can take everything
};

const ToolCase kToolCases[] = {
    {{"check"}, 0},
    {{"check", "--deep"}, 0},
    {{"stats"}, 0},
    {{"stats", "--json"}, 0},
    {{"query", "owls", "foxes"}, 0},
    {{"query", "--text", "owls"}, 0},
    {{"query", "--any", "hunt", "night"}, 0},
    {{"query", "--json", "--limit=0", "owls"}, 0},
    {{"query", "--keys", "owls", "foxes"}, 0},
    {{"range", "dawn", "owls"}, 0},
    {{"range", "dawn", "owls", "--count"}, 0},
    {{"prefix", "hu"}, 0},
    {{"prefix", "--keys", "hu"}, 0},
    {{"near", "0.5"}, 0},
    {{"near", "0.5", "--count"}, 0},
    {{"dot"}, 0},
    {{"dot", "--max-pages", "2"}, 0},
    {{"rebuild"}, 0},
    {{"--help"}, 0},
    {{"--version"}, 0},
    {{"help"}, 0},
    {{"help", "query"}, 0},
    {{"stats", "--help"}, 0},
};

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

TEST(OutputError, EveryToolCommandSaysSoAndEndsWith2) {
  Console console;
  fill(console);
  for (const ToolCase& c : kToolCases) {
    SCOPED_TRACE(joined(c.args));
    const Outcome delivered = console.tool(c.args);
    ASSERT_EQ(delivered.status, c.status) << delivered.err;
    ASSERT_NE(delivered.out, "");  // something to write, so something to fail
    console.outputTo(kFull);
    const Outcome full = console.tool(c.args);
    console.outputTo("");
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, delivered.err + kToolLine);
    EXPECT_EQ(full.out, "");
  }
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);  // the rebuild was done all the same
}

// A check that finds problems ends with 1; when its lines are lost, with 2.
TEST(OutputError, ACheckWhoseProblemsAreLostEndsWith2) {
  Console console;
  fill(console);
  std::string text = console.file("TEXTFILE");
  text[0] = 'x';
  console.write("TEXTFILE", text);
  ASSERT_EQ(console.tool({"check"}).status, 1);
  console.outputTo(kFull);
  const Outcome full = console.tool({"check"});
  EXPECT_EQ(full.status, 2);
  EXPECT_EQ(full.err, kToolLine);
}

// A command that prints nothing on standard output writes nothing that could be lost.
TEST(OutputError, NothingPrintedIsNothingLost) {
  Console console;
  fill(console);
  console.outputTo(kFull);
  const Outcome none = console.tool({"near", "0"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.err, "");
  const Outcome refused = console.tool({"range", "the", "owls"});  // a common word: said on stderr
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err.find("write error"), std::string::npos) << refused.err;
}

TEST(OutputError, TheConsoleSaysSoAndEndsWith255) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"creating the database", "x\n", {}},
      {"a few commands", "s owls\nP\nT\nx\n", {}},
      {"the end of the input", "s owls\n", {}},
      {"a long document", "S owls\nS owls\nx\n", {}},  // far more than a buffer, failing on the way
      {"--help", "", {"--help"}},
      {"--version", "", {"--version"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Console delivering, failing;  // the same database in each
    if (c.script != "x\n") fill(delivering), fill(failing);
    const Outcome delivered = delivering.run(c.script, FTINDEX_BINARY, c.args);
    ASSERT_EQ(delivered.status, 0);
    ASSERT_EQ(delivered.err, "");
    ASSERT_NE(delivered.out, "");
    failing.outputTo(kFull);
    const Outcome full = failing.run(c.script, FTINDEX_BINARY, c.args);
    EXPECT_EQ(full.status, 255);
    EXPECT_EQ(full.err, kConsoleLine);
  }
}

// Output cut off on the way, with the long document among the short ones being printed: through
// a pipe whose reader goes away early, and into a file that reaches the file-size limit. With
// SIGPIPE ignored, or a limit, the program says so and fails as for /dev/full, having delivered
// the start of its output; with SIGPIPE at its default action the signal ends it, saying nothing.
TEST(OutputError, DocumentsCutOffOnTheWayAreReportedAsAnyOutput) {
  struct Program {
    const char* name;
    std::string script;
    std::vector<std::string> args;  // of ftindex-tool, when the script is empty
  };
  const Program programs[] = {
      {"S", "S owls\nS owls\nx\n", {}},  // some 200 KB
      {"query --text", "", {"query", "--text", "--limit=0", "owls"}},  // some 100 KB
      {"query --keys --text", "", {"query", "--keys", "--text", "owls"}},
  };
  struct Destination {
    const char* name;
    std::optional<size_t> pipeKeeps;  // through a pipe whose reader keeps that many bytes, else to a file
    bool ignoreSigpipe;
    rlim_t fileSizeLimit;
    const char* error;  // the system's error said, or null for the end by SIGPIPE
  };
  // What a pipe holds unread (64 KB) and what is kept stay well below what is written.
  const Destination destinations[] = {
      {"a pipe closed at once", 0, true, RLIM_INFINITY, "Broken pipe"},
      {"a pipe closed after 5000 bytes", 5000, true, RLIM_INFINITY, "Broken pipe"},
      {"a pipe closed at once, SIGPIPE not ignored", 0, false, RLIM_INFINITY, nullptr},
      {"a pipe closed after 5000 bytes, SIGPIPE not ignored", 5000, false, RLIM_INFINITY, nullptr},
      {"a file at its size limit", std::nullopt, false, 50000, "File too large"},
  };
  Console console;
  fill(console);
  for (const Program& program : programs) {
    const bool tool = program.script.empty();
    const Outcome delivered = tool ? console.tool(program.args) : console.run(program.script);
    ASSERT_EQ(delivered.status, 0);
    ASSERT_GT(delivered.out.size(), 100000u);
    for (const Destination& to : destinations) {
      SCOPED_TRACE(std::string(program.name) + ", " + to.name);
      console.outputToPipe(to.pipeKeeps);
      console.ignoreBrokenPipes(to.ignoreSigpipe);
      console.limitFileSize(to.fileSizeLimit);
      const Outcome cut = tool ? console.tool(program.args) : console.run(program.script);
      console.outputToPipe(std::nullopt);
      console.ignoreBrokenPipes(false);
      console.limitFileSize(RLIM_INFINITY);
      if (to.error) {
        EXPECT_EQ(cut.status, tool ? 2 : 255);
        EXPECT_EQ(cut.err, delivered.err + (tool ? "ftindex-tool: " : "ftindex: ") +
                               "write error on standard output: " + to.error + "\n");
      } else {
        EXPECT_EQ(cut.status, 128 + SIGPIPE);
        EXPECT_EQ(cut.err, delivered.err);
      }
      const size_t kept = to.pipeKeeps ? *to.pipeKeeps : to.fileSizeLimit;
      EXPECT_EQ(cut.out, delivered.out.substr(0, kept));  // all that the reader or the file took
    }
  }
}

// The commands still run: a document inserted while standard output fails is in the database.
TEST(OutputError, TheConsolesCommandsStillRun) {
  Console console;
  console.write("doc", "owls and voles\n");
  console.outputTo(kFull);
  const Outcome full = console.run("i doc\nx\n");
  console.outputTo("");
  EXPECT_EQ(full.status, 255);
  EXPECT_EQ(full.err, kConsoleLine);
  EXPECT_EQ(console.file("TEXTFILE"), "\x16owls and voles\n");
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);
}

}  // namespace
}  // namespace ftindex::testing
