// Documents printed whole, by the console's S and by ftindex-tool query --text, reach standard
// output byte for byte as they are stored and in their place among the lines around them, into a
// file and through a pipe alike, short documents and long ones (which take another way out than
// the short ones, from a size of 64 KB on) alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace ftindex::testing {
namespace {

// Lines of words, "owls" in each, cut at `bytes` bytes.
std::string prose(size_t bytes) {
  std::string text;
  for (int line = 0; text.size() < bytes; ++line)
    text += "Owls hunt voles at night, and foxes rabbits at dawn: line " + std::to_string(line) + ".\n";
  text.resize(bytes);
  return text;
}

class DocumentOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    // Around the size from which a document goes out another way, and one larger than a pipe
    // holds, which goes out in several pieces.
    const size_t sizes[] = {30, 65535, 65536, 65537, 300000, 12};
    std::string script;
    for (size_t size : sizes) {
      const std::string name = "d" + std::to_string(texts.size());
      texts.push_back(prose(size));
      console.write(name, texts.back());
      script += "i " + name + "\n";
    }
    ASSERT_EQ(console.run(script + "x\n").status, 0);
  }

  // The offset of document `k` in TEXTFILE, and the name DOCNAMES records for it.
  int offset(size_t k) const {
    size_t at = 0;
    for (size_t j = 0; j < k; ++j) at += 1 + texts[j].size();
    return static_cast<int>(at);
  }
  std::string name(size_t k) const {
    return std::filesystem::canonical(console.dir().path()).string() + "/d" + std::to_string(k);
  }

  // Runs the console with `script`, or ftindex-tool with `args` when there is no script, with its
  // output in a file; expects the same run through a pipe to give the same outcome.
  Outcome runIntoAFileAndAPipe(const std::string& script, const std::vector<std::string>& args = {}) {
    auto once = [&] { return script.empty() ? console.tool(args) : console.run(script); };
    const Outcome intoAFile = once();
    console.outputToPipe(std::string::npos);
    const Outcome throughAPipe = once();
    console.outputToPipe(std::nullopt);
    EXPECT_EQ(throughAPipe, intoAFile);
    return intoAFile;
  }

  Console console;
  std::vector<std::string> texts;
};

TEST_F(DocumentOutput, SPrintsEachDocumentWholeBetweenItsLines) {
  const std::string searching = "enter search-word: \n*** Searching for word owls \n";
  std::string documents;
  for (size_t k = 0; k < texts.size(); ++k)
    documents += "-------document #" + std::to_string(k + 1) + "-----\n" + texts[k];
  const Outcome run = runIntoAFileAndAPipe("S owls\ns owls\nS owls\nx\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.ends_with(kMenu + searching + documents + "\n" + kMenu + searching + "Found the key!\n" + kMenu +
                                searching + documents + "\n" + kMenu + "\n*** Exiting .........\n"))
      << run.out.size();
}

TEST_F(DocumentOutput, QueryTextPrintsEachDocumentWholeUnderItsLine) {
  std::string byKeys;
  for (size_t k = 0; k < texts.size(); ++k)
    byKeys += "-------document at " + std::to_string(offset(k)) + ": " + name(k) + "-----\n" + texts[k];
  EXPECT_EQ(runIntoAFileAndAPipe("", {"query", "--keys", "--text", "owls"}).out, byKeys);

  // Each hit's line ("OFFSET<tab>NAME<tab>SCORE"), then its document.
  const std::string ranked = runIntoAFileAndAPipe("", {"query", "--text", "--order=insertion", "owls"}).out;
  size_t at = 0;
  for (size_t k = 0; k < texts.size(); ++k) {
    SCOPED_TRACE(k);
    const size_t lineEnd = ranked.find('\n', at);
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_TRUE(ranked.substr(at, lineEnd - at).starts_with(std::to_string(offset(k)) + "\t" + name(k) + "\t"));
    at = lineEnd + 1;
    EXPECT_EQ(ranked.substr(at, texts[k].size()), texts[k]);
    at += texts[k].size();
  }
  EXPECT_EQ(at, ranked.size());
}

}  // namespace
}  // namespace ftindex::testing
