// ftindex-tool query and prefix on a unicode database that holds a file in two languages: a word
// found however it is typed, accents and case aside, a run of Han characters searched as the phrase
// of its characters, the matched text marked as stored; and the one line in which a letters
// database refuses a term it can't hold.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/harness.h"

namespace ftindex::testing {
namespace {

// French and Japanese in one file; "京東" (the reverse of "東京") and "cafe" in another. Their
// offsets in TEXTFILE are 0 and 84; their lengths 24 and 7 words.
const std::string kMenu =
    "Le Caf\xc3\xa9 de la gare ouvre \xc3\xa0 7 h.\n"
    "\xe6\x9d\xb1\xe4\xba\xac\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc\xe3\x81\xae\xe8\xbf\x91\xe3\x81\x8f\xe3\x81\xab"
    "\xe3\x82\xab\xe3\x83\x95\xe3\x82\xa7\xe3\x81\x8c\xe3\x81\x82\xe3\x82\x8b\xe3\x80\x82\n";
const std::string kNotes = "A cafe in \xe4\xba\xac\xe6\x9d\xb1, since 2024.\n";

// The snippets of the two documents about a match of "cafe" near their beginnings, and of the
// menu about "東京".
const std::string kMenuCafe = "Le Caf\xc3\xa9 de la gare ouvre \xc3\xa0 7 h. \xe6\x9d\xb1\xe4\xba\xac\xe3\x82\xbf"
                              "\xe3\x83\xaf\xe3\x83\xbc\xe3\x81\xae\xe8\xbf\x91...";
const std::string kNotesCafe = "A cafe in \xe4\xba\xac\xe6\x9d\xb1, since 2024.";

class UnicodeSearchTool : public ::testing::Test {
 protected:
  void SetUp() override {
    db.write("menu.txt", kMenu);
    db.write("notes.txt", kNotes);
    const Outcome added = db.tool({"add", "menu.txt", "notes.txt"});
    ASSERT_EQ(added.status, 0) << added.err;
  }

  // ftindex-tool's answer, the names without the database's directory.
  Outcome run(const std::vector<std::string>& args) const {
    Outcome outcome = db.tool(args);
    const std::string dir = std::filesystem::canonical(db.dir().path()).string() + "/";
    for (size_t at = outcome.out.find(dir); at != std::string::npos; at = outcome.out.find(dir, at))
      outcome.out.erase(at, dir.size());
    return outcome;
  }

  Console db{"256 1.5 words=unicode\n"};
};

std::string hit(int offset, const std::string& name, const std::string& score, const std::string& snippet) {
  return std::to_string(offset) + "\t" + name + "\t" + score + "\n  " + snippet + "\n";
}

TEST_F(UnicodeSearchTool, FindsWordsAsTypedAndHanRunsAsPhrases) {
  const std::string red = "\x1b[01;31m", plain = "\x1b[m";
  const std::string bothCafes = hit(84, "notes.txt", "0.2351", kNotesCafe) + hit(0, "menu.txt", "0.1489", kMenuCafe);
  const struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{"query", "caf\xc3\xa9"}, bothCafes, 0},
      {{"query", "CAFE"}, bothCafes, 0},
      {{"query", "cafe"}, bothCafes, 0},
      {{"query", "caf*"}, bothCafes, 0},
      // "東京" is the phrase of 東 and 京, which the notes hold the other way round.
      {{"query", "\xe6\x9d\xb1\xe4\xba\xac"},
       hit(0, "menu.txt", "0.5661",
           "...\xc3\xa0 7 h. \xe6\x9d\xb1\xe4\xba\xac\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc\xe3\x81\xae\xe8\xbf\x91\xe3\x81"
           "\x8f\xe3\x81\xab\xe3\x82\xab\xe3\x83\x95\xe3\x82\xa7\xe3\x81\x8c..."),
       0},
      {{"query", "\xe4\xba\xac\xe6\x9d\xb1"}, hit(84, "notes.txt", "0.8936", kNotesCafe), 0},
      {{"query", "2024", "--color=always"},
       hit(84, "notes.txt", "0.8936", "...\xe4\xba\xac\xe6\x9d\xb1, since " + red + "2024" + plain + "."), 0},
      {{"query", "caf\xc3\xa9", "--count"}, "2\n", 0},
      {{"query", "x86"}, "", 1},
      {{"prefix", "CAF"}, "cafe:2\n", 0},
      {{"prefix", "\xe6\x9d\xb1"}, "\xe6\x9d\xb1:2\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, "");
  }
}

// The spans of --json are byte ranges of the snippet, around the text as stored: "Café" whole for
// the query "cafe", each Han character of a phrase.
TEST_F(UnicodeSearchTool, JsonSpansMarkTheStoredText) {
  EXPECT_EQ(run({"query", "--json", "cafe"}).out,
            "{\"query\": \"cafe\", \"count\": 2, \"hits\": [{\"offset\": 84, \"name\": \"notes.txt\", \"score\": "
            "0.2350535004413555, \"snippet\": \"" + kNotesCafe + "\", \"spans\": [[2, 6]]}, {\"offset\": 0, \"name\": "
            "\"menu.txt\", \"score\": 0.14891413381254737, \"snippet\": \"" + kMenuCafe + "\", \"spans\": [[3, 8]]}]}\n");
  EXPECT_EQ(run({"query", "--json", "--limit=1", "\xe4\xba\xac\xe6\x9d\xb1"}).out,
            "{\"query\": \"\xe4\xba\xac\xe6\x9d\xb1\", \"count\": 1, \"hits\": [{\"offset\": 84, \"name\": \"notes.txt\", "
            "\"score\": 0.8936226410999674, \"snippet\": \"" + kNotesCafe + "\", \"spans\": [[10, 13], [13, 16]]}]}\n");
}

// A letters database can't hold "café": the query is refused in one line that names the
// character whole and the format that can.
TEST(LettersSearchTool, RefusesATermItCantHoldNamingTheUnicodeFormat) {
  Console db;
  db.write("menu.txt", kMenu);
  ASSERT_EQ(db.tool({"add", "--words", "letters", "menu.txt"}).status, 0);
  const std::string why =
      "'caf\xc3\xa9' holds '\xc3\xa9', which a letters database can't hold: a database made with --words unicode can";
  const Outcome refused = db.tool({"query", "caf\xc3\xa9"});
  EXPECT_EQ(refused.err, "ftindex-tool: query: " + why + "\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.status, 2);
  const Outcome json = db.tool({"query", "--json", "caf\xc3\xa9"});
  EXPECT_EQ(json.out, "{\"query\": \"caf\xc3\xa9\", \"error\": \"" + why + "\"}\n");
  EXPECT_EQ(json.status, 2);
  EXPECT_EQ(db.tool({"query", "gare"}).status, 0);  // what it holds, it finds
}

}  // namespace
}  // namespace ftindex::testing
