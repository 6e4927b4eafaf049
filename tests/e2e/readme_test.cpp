// The shell sessions of README.md, the tour and the queries that continue it, pasted as they
// stand into /bin/sh in a fresh directory with the programs of this build on the PATH: each
// command prints what the README shows after it.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/harness.h"
#include "support/realdocs.h"

namespace ftindex::testing {
namespace {

// A command of a session and the lines the README shows after it.
struct Step {
  std::string command;
  std::string output;
};

const std::string kIndent = "    ";
const std::string kPrompt = kIndent + "$ ";

// The steps of every session in `markdown`: an indented code block that starts with a command
// line ("$ " after the indentation). A command's output is every line after it up to the next
// command or the end of the block; blank lines count as output unless they end the block.
std::vector<Step> sessions(const std::string& markdown) {
  std::vector<Step> steps;
  bool inSession = false;
  size_t blanks = 0;  // blank lines not yet known to be output
  for (size_t start = 0, end; start < markdown.size(); start = end + 1) {
    end = markdown.find('\n', start);
    if (end == std::string::npos) end = markdown.size();
    const std::string line = markdown.substr(start, end - start);
    if (line.starts_with(kPrompt)) {
      if (inSession) steps.back().output.append(blanks, '\n');
      steps.push_back(Step{line.substr(kPrompt.size()), ""});
      inSession = true;
    } else if (inSession && line.empty()) {
      ++blanks;
      continue;
    } else if (inSession && line.starts_with(kIndent)) {
      steps.back().output.append(blanks, '\n') += line.substr(kIndent.size()) + "\n";
    } else {
      inSession = false;
    }
    blanks = 0;
  }
  return steps;
}

// Separates the outputs of the commands in the script's output.
const std::string kMark = "\036\n";

TEST(Readme, SessionsPrintWhatTheReadmeShows) {
  const std::vector<Step> steps = sessions(slurp(FTINDEX_SOURCE_DIR "/README.md"));
  ASSERT_GT(steps.size(), 10u);
  ASSERT_EQ(steps[1].command.rfind("mkdir tour && cd tour", 0), 0u) << "the tour starts in a new directory";

  const std::string path = std::filesystem::path(FTINDEX_BINARY).parent_path().string() + ":" +
                           std::filesystem::path(FTINDEX_TOOL).parent_path().string();
  std::string script = "exec 2>&1\nPATH=" + path + ":$PATH\n";
  for (const Step& step : steps) script += "printf '\\036\\n'\n" + step.command + "\n";
  Console empty("");
  const Outcome run = empty.run("", "/bin/sh", {"-c", script});

  const std::vector<std::string> outputs = piecesAfter(run.out, kMark);
  ASSERT_EQ(outputs.size(), steps.size()) << run.out;
  for (size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(outputs[k], steps[k].output) << "$ " << steps[k].command;
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace ftindex::testing
