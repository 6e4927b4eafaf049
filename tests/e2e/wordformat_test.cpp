// The two word formats through the programs: a unicode database made by the console from its
// parms or by ftindex-tool by default, its words in any language found by the console's commands
// as typed in any case and with or without accents, and the format recorded in parms and kept for
// the database's life.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace ftindex::testing {
namespace {

const std::string kUnicodeParms = "256 1.5 words=unicode\n";

// A document in French, German, Russian and Japanese, with numbers.
const std::string kManyLanguages =
    "Le caf\xc3\xa9 de la rue, 2024.\n"
    "Die Stra\xc3\x9f" "e in M\xc3\xbcnchen hat x86 Rechner.\n"
    "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xd0\xbc\xd0\xb8\xd1\x80!\n"
    "\xe6\x9d\xb1\xe4\xba\xac\xe3\x82\xbf\xe3\x83\xaf\xe3\x83\xbc\n";

// The lines of the console's answer to `s WORD`, one per word, in a run that first inserts
// `file`.
std::vector<std::string> lookups(const Console& console, const std::string& file, const std::vector<std::string>& words) {
  std::string script = "i\n" + file + "\n";
  for (const std::string& word : words) script += "s\n" + word + "\n";
  const Outcome run = console.run(script + "x\n");
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> pieces = piecesAfter(run.out, kMenu);
  pieces.erase(pieces.begin());  // the insertion
  pieces.pop_back();             // the exit
  return pieces;
}

TEST(UnicodeWords, TheConsoleFindsWordsOfEveryLanguageAsTyped) {
  Console console(kUnicodeParms);
  console.write("doc", kManyLanguages);
  struct Case {
    const char* typed;
    bool found;
  };
  const Case cases[] = {
      {"caf\xc3\xa9", true},  {"CAF\xc3\x89", true}, {"cafe", true},     {"Strasse", true},
      {"stra\xc3\x9f" "e", true}, {"MUNCHEN", true}, {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", true},
      {"2024", true},         {"x86", true},         {"\xe6\x9d\xb1", true}, {"\xe3\x83\xbc", true},
      {"caffe", false},       {"2023", false},
  };
  std::vector<std::string> typed;
  for (const Case& c : cases) typed.push_back(c.typed);
  const std::vector<std::string> answers = lookups(console, "doc", typed);
  ASSERT_EQ(answers.size(), typed.size());
  for (size_t k = 0; k < typed.size(); ++k) {
    SCOPED_TRACE(typed[k]);
    EXPECT_EQ(answers[k].find("not found") == std::string::npos, cases[k].found) << answers[k];
  }
}

TEST(UnicodeWords, KeysAreTheFoldedWordsInByteOrder) {
  Console console(kUnicodeParms);
  console.write("doc", kManyLanguages);
  const Outcome run = console.run("i\ndoc\nP\nx\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> pieces = piecesAfter(run.out, kMenu);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1],
            "\n*** Scanning... \n"
            "2024:1\ncafe:1\nde:1\ndie:1\nhat:1\nla:1\nle:1\nmunchen:1\nrechner:1\nrue:1\nstrasse:1\nx86:1\n"
            "\xd0\xbc\xd0\xb8\xd1\x80:1\n\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82:1\n"
            "\xe3\x82\xbf:1\n\xe3\x83\xaf:1\n\xe3\x83\xbc:1\n\xe4\xba\xac:1\n\xe6\x9d\xb1:1\n");
}

// A file that is not UTF-8 is read as Latin-1, and one in UTF-16 with its byte-order mark is
// stored as UTF-8: no document is refused for its encoding.
TEST(UnicodeWords, LatinOneAndUtf16FilesAreRead) {
  Console console(kUnicodeParms);
  console.write("latin1", "caf\xe9 na\xefve\n");
  console.write("utf16", std::string("\xff\xfe" "S\0t\0r\0a\0\xdf\0" "e\0", 14));
  const Outcome run = console.run("i\nlatin1\ni\nutf16\ns\nnaive\ns\nstrasse\nx\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> pieces = piecesAfter(run.out, kMenu);
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_EQ(pieces[2].find("not found"), std::string::npos) << pieces[2];
  EXPECT_EQ(pieces[3].find("not found"), std::string::npos) << pieces[3];
  EXPECT_EQ(console.file("TEXTFILE"), "\x16" "caf\xe9 na\xefve\n\x16Stra\xc3\x9f" "e");
}

// The tool takes a UTF-16 file, NUL bytes and all, for text in a unicode database, and for a
// binary file in a letters one, which has no way to read it.
TEST(UnicodeWords, TheToolAddsUtf16FilesToUnicodeDatabases) {
  for (const char* words : {"unicode", "letters"}) {
    SCOPED_TRACE(words);
    Console console("");
    console.write("utf16", std::string("\xfe\xff\0S\0t\0r\0a\0\xdf\0e", 14));
    const Outcome added = console.tool({"add", "--words", words, "utf16"});
    EXPECT_EQ(added.status, 0) << added.err;
    const bool unicode = std::string(words) == "unicode";
    EXPECT_TRUE(added.out.starts_with(unicode ? "added 1 document, skipped 0 files" : "added 0 documents, skipped 1 file"))
        << added.out;
    if (unicode) {
      EXPECT_EQ(console.tool({"query", "--count", "STRASSE"}).out, "1\n");
    }
  }
}

TEST(UnicodeWords, DistancesBetweenKeysAreRefusedInOneLine) {
  Console console(kUnicodeParms);
  console.write("doc", kManyLanguages);
  const Outcome run = console.run("i\ndoc\na\n1\nx\n");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("the keys of a unicode database are ordered by their bytes: they have no key values to "
                         "measure a distance between\n"),
            std::string::npos)
      << run.out;
  const Outcome near = console.tool({"near", "1"});
  EXPECT_EQ(near.status, 2);
  EXPECT_NE(near.err.find("they have no key values"), std::string::npos) << near.err;
}

TEST(UnicodeWords, TheToolMakesUnicodeDatabasesUnlessToldLetters) {
  struct Case {
    std::vector<std::string> args;
    const char* parmsBefore;  // nullptr: none
    const char* parmsAfter;
  };
  const Case cases[] = {
      {{"add", "doc"}, nullptr, "256 1.5 words=unicode\n"},
      {{"add", "--words", "unicode", "doc"}, nullptr, "256 1.5 words=unicode\n"},
      {{"add", "--words", "letters", "doc"}, nullptr, "256 1.5\n"},
      {{"add", "--parms", "512 2", "doc"}, nullptr, "512 2 words=unicode\n"},
      // Parms there say the format, letters when they name none, as the console's do; --words
      // for a database not made yet is written into parms that name none.
      {{"add", "doc"}, "256 1.5\n", "256 1.5\n"},
      {{"add", "--words", "letters", "doc"}, "256 1.5\n", "256 1.5\n"},
      {{"add", "--words", "unicode", "doc"}, "256 1.5\n", "256 1.5 words=unicode\n"},
      {{"add", "doc"}, "256 1.5 words=unicode\n", "256 1.5 words=unicode\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.parmsBefore ? std::string(" over ") + c.parmsBefore : ""));
    Console console(c.parmsBefore ? c.parmsBefore : "");
    console.write("doc", kManyLanguages);
    const Outcome added = console.tool(c.args);
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(console.file("parms"), c.parmsAfter);
    const Outcome check = console.tool({"check"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }
}

TEST(UnicodeWords, TheFormatIsKeptForTheDatabasesLife) {
  Console console;  // "256 1.5": the console makes a letters database
  console.write("doc", kManyLanguages);
  ASSERT_EQ(console.run("i\ndoc\nx\n").status, 0);
  const std::string tree = console.file("B-TREE_FILE");
  const Outcome refused = console.tool({"add", "--words", "unicode", "doc"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("the database's words are letters already: --words is for a new one\n"), std::string::npos)
      << refused.err;
  EXPECT_EQ(console.file("parms"), "256 1.5\n");
  EXPECT_EQ(console.file("B-TREE_FILE"), tree);
  const Outcome added = console.tool({"add", "doc"});  // no --words: the database's own
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(console.file("parms"), "256 1.5\n");
  const Outcome usage = console.tool({"add", "--words", "klingon", "doc"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("--words needs letters or unicode, not 'klingon'"), std::string::npos) << usage.err;
}

// A database whose parms name a format this build does not know is neither read nor changed.
TEST(UnicodeWords, AnUnknownFormatIsRefusedByEveryProgram) {
  Console console("256 1.5 words=klingon\n");
  console.write("doc", "words\n");
  const std::string refusal =
      "ftindex: file parms: the word format 'klingon' is not one this build knows (letters, unicode): the database "
      "is left as it is\n";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"add", "doc"}, {"query", "words"}, {"check"}}) {
    SCOPED_TRACE(args[0]);
    const Outcome run = console.tool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(refusal.substr(std::string("ftindex: ").size())), std::string::npos) << run.err;
  }
  EXPECT_FALSE(console.dir().exists("TEXTFILE"));
  EXPECT_FALSE(console.dir().exists("B-TREE_FILE"));
}

}  // namespace
}  // namespace ftindex::testing
