// A rebuild never brings a removed document back unsaid. Over a DOCNAMES that check finds damaged,
// rebuild and rebuild --compact refuse with every file as it was; with --salvage they read every
// record they can find past the damage, say what they could not read, and only a removal recorded
// there is lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "db/docrecords.h"
#include "e2e/harness.h"

namespace ftindex::testing {
namespace {

// Three documents, of which "b" is removed: DOCNAMES holds the records of a, b and c, then b's
// removal.
class RemovedDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    console.write("a", "owls hunt voles\n");
    console.write("b", "moles dig setts\n");
    console.write("c", "badgers sleep\n");
    ASSERT_EQ(console.tool({"add", "a", "b", "c"}).status, 0);
    ASSERT_EQ(console.tool({"remove", "b"}).status, 0);
  }

  // DOCNAMES with a bit of its byte at `at` from its end flipped.
  void flipFromEnd(size_t at) const {
    std::string names = console.file("DOCNAMES");
    names[names.size() - at] ^= 0x04;
    console.write("DOCNAMES", names);
  }

  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : std::filesystem::directory_iterator(console.dir().path()))
      bytes[entry.path().filename()] = console.file(entry.path().filename());
    return bytes;
  }

  bool found(const char* word) const { return console.tool({"query", "--count", word}).out == "1\n"; }

  Console console;
};

TEST_F(RemovedDocument, OverDamagedDocnamesIsRefusedByEveryRebuildUnlessSalvaged) {
  flipFromEnd(kRemovedPayloadSize);  // in b's removal
  EXPECT_EQ(console.tool({"check"}).status, 1);
  const auto before = files();
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"rebuild"}, {"rebuild", "--compact"}}) {
    const Outcome refused = console.tool(args);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("DOCNAMES is damaged (a damaged record at offset "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("ftindex-tool rebuild --salvage rebuilds without what can't be read"),
              std::string::npos);
    EXPECT_EQ(files(), before);
  }
  // The removal itself is what can't be read: b comes back, and that is said.
  const Outcome salvaged = console.tool({"rebuild", "--compact", "--salvage"});
  EXPECT_EQ(salvaged.status, 0) << salvaged.err;
  EXPECT_NE(salvaged.err.find("ftindex-tool rebuild: DOCNAMES could not be read as records in 13 bytes (1 place, "
                              "the first at offset "),
            std::string::npos)
      << salvaged.err;
  EXPECT_NE(salvaged.err.find("documents removed by a record there are indexed again"), std::string::npos);
  EXPECT_TRUE(found("moles"));
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);  // DOCNAMES written anew, whole
}

TEST_F(RemovedDocument, StaysRemovedWhenTheDamageLiesInAnotherRecord) {
  const size_t removal = kNameRecordHeaderSize + kRemovedPayloadSize;
  flipFromEnd(removal + 3);  // in c's name, just before b's removal
  const Outcome salvaged = console.tool({"rebuild", "--salvage"});
  EXPECT_EQ(salvaged.status, 0) << salvaged.err;
  EXPECT_NE(salvaged.err.find("could not be read as records"), std::string::npos);
  EXPECT_FALSE(found("moles"));
  EXPECT_TRUE(found("owls"));
  EXPECT_TRUE(found("badgers"));
}

}  // namespace
}  // namespace ftindex::testing
