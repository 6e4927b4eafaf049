// The shell sessions of README.md, the tour and the commands that continue it, pasted as they
// stand into /bin/sh in a fresh directory with the programs of this build on the PATH: each block
// of commands prints what the README shows in the block after it.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/harness.h"
#include "support/realdocs.h"

namespace ftindex::testing {
namespace {

// A block of commands and the lines the README shows after it.
struct Step {
  std::string commands;
  std::string output;
};

// The lines of `markdown`.
std::vector<std::string> linesOf(const std::string& markdown) {
  std::vector<std::string> lines;
  for (size_t start = 0, end; start < markdown.size(); start = end + 1) {
    end = markdown.find('\n', start);
    if (end == std::string::npos) end = markdown.size();
    lines.push_back(markdown.substr(start, end - start));
  }
  return lines;
}

// The lines of the fenced block opened at lines[at] up to its closing fence, each with its line
// break; `at` moves past the closing fence.
std::string fencedBlock(const std::vector<std::string>& lines, size_t& at) {
  std::string block;
  for (++at; at < lines.size() && lines[at] != "```"; ++at) block += lines[at] + "\n";
  ++at;
  return block;
}

// The steps of every session in `markdown`: a "```sh" block of commands, and the "```text" block
// right after it, when there is one, of what they print.
std::vector<Step> sessions(const std::string& markdown) {
  const std::vector<std::string> lines = linesOf(markdown);
  std::vector<Step> steps;
  for (size_t at = 0; at < lines.size();) {
    if (lines[at] != "```sh") {
      ++at;
      continue;
    }
    Step step{fencedBlock(lines, at), ""};
    if (at < lines.size() && lines[at] == "```text") step.output = fencedBlock(lines, at);
    steps.push_back(std::move(step));
  }
  return steps;
}

// Separates the outputs of the commands in the script's output.
const std::string kMark = "\036\n";

TEST(Readme, SessionsPrintWhatTheReadmeShows) {
  const std::vector<Step> steps = sessions(slurp(FTINDEX_SOURCE_DIR "/README.md"));
  ASSERT_GT(steps.size(), 10u);
  ASSERT_NE(steps.front().commands.find("mktemp -d"), std::string::npos) << "the tour starts in a scratch directory";
  ASSERT_NE(steps.back().commands.find("rm -rf \"$tour\""), std::string::npos) << "the tour removes it at the end";

  const std::string path = std::filesystem::path(FTINDEX_BINARY).parent_path().string() + ":" +
                           std::filesystem::path(FTINDEX_TOOL).parent_path().string();
  std::string script = "exec 2>&1\nPATH=" + path + ":$PATH\n";
  for (const Step& step : steps) script += "printf '\\036\\n'\n" + step.commands;
  Console empty("");
  const Outcome run = empty.run("", "/bin/sh", {"-c", script});

  const std::vector<std::string> outputs = piecesAfter(run.out, kMark);
  ASSERT_EQ(outputs.size(), steps.size()) << run.out;
  for (size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(outputs[k], steps[k].output) << steps[k].commands;
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace ftindex::testing
