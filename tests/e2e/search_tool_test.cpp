// ftindex-tool query and prefix in whole words: the query language, the ranking, the ways of
// printing an answer, the exit statuses, and that every state DOCWORDS can be in (missing,
// behind TEXTFILE, damaged) gives the same answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>

#include "e2e/harness.h"

namespace ftindex::testing {
namespace {

struct Document {
  const char* name;
  const char* text;
};

// Words that keys don't tell apart ("interest" and "interesting", "distribution" and
// "distributions" share their first eight letters), a phrase split by a line break, common words
// inside a phrase, and control bytes. Their offsets in TEXTFILE are 0, 38, 100, 139 and 218.
const Document kDocuments[] = {
    {"1.txt", "Compound interest pays for patience.\n"},
    {"2.txt", "The interest rate rose.\nInterest rates fall; interest grows.\n"},
    {"3.txt", "An interesting distribution of words.\n"},
    {"4.txt", "Free software distributions ship a kernel.\nThe Linux\nkernel is free software.\n"},
    {"5.txt", "Bad\001control\tand\177 the end of the road.\n"},
};

// The snippets of the documents when their first word is in the window.
const std::string kOne = "Compound interest pays for patience.";
const std::string kTwo = "The interest rate rose. Interest rates fall; interest grows.";
const std::string kThree = "An interesting distribution of words.";
const std::string kFour = "Free software distributions ship a kernel. The Linux kernel is free software.";
const std::string kFive = "Bad\\x01control and\\x7f the end of the road.";

// A hit as query prints it, the document named relative to the database's directory.
std::string hit(int offset, const std::string& name, const std::string& score, const std::string& snippet) {
  return std::to_string(offset) + "\t" + name + "\t" + score + "\n  " + snippet + "\n";
}

// A line of query --keys.
std::string keyLine(int offset, const std::string& name, const std::string& firstLine) {
  return std::to_string(offset) + "\t" + name + "\t" + firstLine + "\n";
}

void writeDocuments(const Console& console) {
  for (const Document& d : kDocuments) console.write(d.name, d.text);
}

// ftindex-tool's arguments and what it should answer.
struct Case {
  std::vector<std::string> args;
  std::string out;
  int status = 0;
};

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& arg : args) text += (text.empty() ? "" : " ") + arg;
  return text;
}

// The five documents added by ftindex-tool add to a letters database, which leaves DOCWORDS.
class SearchTool : public ::testing::Test {
 protected:
  void SetUp() override {
    writeDocuments(db);
    std::vector<std::string> add = {"add", "--words", "letters"};
    for (const Document& d : kDocuments) add.push_back(d.name);
    ASSERT_EQ(db.tool(add).status, 0);
    ASSERT_TRUE(db.dir().exists("DOCWORDS"));
  }

  // ftindex-tool run on `console` with `input`, the names of its answer without the directory.
  static Outcome run(const Console& console, const std::vector<std::string>& args, const std::string& input = "") {
    Outcome outcome = console.run(input, FTINDEX_TOOL, args);
    const std::string dir = std::filesystem::canonical(console.dir().path()).string() + "/";
    for (size_t at = outcome.out.find(dir); at != std::string::npos; at = outcome.out.find(dir, at))
      outcome.out.erase(at, dir.size());
    return outcome;
  }

  void expectAnswers(const std::vector<Case>& cases) const {
    for (const Case& c : cases) {
      const Outcome outcome = run(db, c.args);
      EXPECT_EQ(outcome.out, c.out) << joined(c.args);
      EXPECT_EQ(outcome.status, c.status) << joined(c.args);
      EXPECT_EQ(outcome.err, "") << joined(c.args);
    }
  }

  Console db;
};

// A word is found whole, not by its key; --keys still answers by the key.
TEST_F(SearchTool, WordsAreFoundWholeAndKeysByTheirFirstLetters) {
  expectAnswers({
      {{"query", "interest"}, hit(38, "2.txt", "1.3318", kTwo) + hit(0, "1.txt", "1.0262", kOne)},
      {{"query", "--keys", "interest"},
       keyLine(0, "1.txt", "Compound interest pays for patience.") + keyLine(38, "2.txt", "The interest rate rose.") +
           keyLine(100, "3.txt", "An interesting distribution of words.")},
      {{"query", "INTERESTING"}, hit(100, "3.txt", "1.6249", kThree)},
      {{"query", "distribution"}, hit(100, "3.txt", "1.6249", kThree)},
      {{"query", "distributions"}, hit(139, "4.txt", "1.1360", kFour)},
      {{"query", "--keys", "distributions"},
       keyLine(100, "3.txt", "An interesting distribution of words.") +
           keyLine(139, "4.txt", "Free software distributions ship a kernel.")},
      {{"prefix", "Inter"}, "interest:2\ninteresting:1\n"},
      {{"prefix", "--keys", "inter"}, "interest:3\n"},
      {{"prefix", "distribution"}, "distribution:1\ndistributions:1\n"},
      {{"prefix", "interesti"}, "interesting:1\n"},
      {{"prefix", "interestx"}, ""},
  });
}

// Phrases, -term, OR, pre* and --any. Scores are BM25 over the five documents, 39 words in all.
TEST_F(SearchTool, TheQueryLanguage) {
  const std::string linuxKernel = "...a kernel. The Linux kernel is free software.";
  expectAnswers({
      {{"query", "\"free software\""}, hit(139, "4.txt", "1.6554", kFour)},
      {{"query", "\"free-software\""}, hit(139, "4.txt", "1.6554", kFour)},  // within quotes '-' parts words
      {{"query", "\"linux kernel\""}, hit(139, "4.txt", "1.1360", linuxKernel)},  // across the line break
      {{"query", "\"end of the road\""}, hit(218, "5.txt", "1.3719", "...control and\\x7f the end of the road.")},
      {{"query", "\"software free\""}, "", 1},
      {{"query", "interest -rate"}, hit(0, "1.txt", "1.0262", kOne)},
      {{"query", "distribution* -kernel"}, hit(100, "3.txt", "1.0262", kThree)},
      {{"query", "kernel -\"free software\""}, "", 1},
      // Terms side by side bind more tightly than OR: (interesting kernel) OR rate.
      {{"query", "interesting kernel OR rate"}, hit(38, "2.txt", "1.3042", kTwo)},
      {{"query", "rate OR interesting distribution"}, hit(100, "3.txt", "3.2498", kThree) + hit(38, "2.txt", "1.3042", kTwo)},
      {{"query", "--any", "rate", "distribution"}, hit(100, "3.txt", "1.6249", kThree) + hit(38, "2.txt", "1.3042", kTwo)},
      // A tie goes to the earlier document.
      {{"query", "interest*"},
       hit(38, "2.txt", "0.8200", kTwo) + hit(0, "1.txt", "0.6318", kOne) + hit(100, "3.txt", "0.6318", kThree)},
      {{"query", "distributions*"}, hit(139, "4.txt", "1.1360", kFour)},
  });
}

// Three occurrences in a document of 9 words outrank one in a document of 5, unless the order
// asked for is that of insertion; --limit and --count; --text; --color; control bytes escaped in
// a snippet and a first line, and shown as stored by --text.
TEST_F(SearchTool, OrderLimitCountTextAndColor) {
  const std::string red = "\x1b[01;31m", plain = "\x1b[m";
  expectAnswers({
      {{"query", "interest", "--order=insertion"}, hit(0, "1.txt", "1.0262", kOne) + hit(38, "2.txt", "1.3318", kTwo)},
      {{"query", "interest*", "--limit", "1"}, hit(38, "2.txt", "0.8200", kTwo)},
      {{"query", "interest*", "--limit=1", "--order=insertion"}, hit(0, "1.txt", "0.6318", kOne)},
      {{"query", "interest*", "--count", "--limit=1"}, "3\n"},
      {{"query", "unicorn", "--count"}, "0\n", 1},
      {{"query", "rate", "--text"}, "38\t2.txt\t1.3042\n" + std::string(kDocuments[1].text)},
      {{"query", "control"}, hit(218, "5.txt", "1.3719", kFive)},
      {{"query", "--keys", "control"}, keyLine(218, "5.txt", "Bad\\x01control\\x09and\\x7f the end of the road.")},
      {{"query", "--keys", "control", "--text"}, "-------document at 218: 5.txt-----\n" + std::string(kDocuments[4].text)},
      {{"query", "linux", "kernel", "--color=always"},
       hit(139, "4.txt", "2.7915",
           "...distributions ship a " + red + "kernel" + plain + ". The " + red + "Linux" + plain + " " + red +
               "kernel" + plain + " is free software.")},
      {{"query", "linux", "kernel", "--color=auto"},  // standard output is no terminal
       hit(139, "4.txt", "2.7915", "...distributions ship a kernel. The Linux kernel is free software.")},
  });
}

// Ten hits unless --limit says otherwise; --count counts them all.
TEST(SearchLimit, TenHitsByDefault) {
  Console console;
  for (int k = 0; k < 12; ++k) console.write("owl" + std::to_string(k), "Owls hunt.\n");
  std::vector<std::string> add = {"add", "--words", "letters"};
  for (int k = 0; k < 12; ++k) add.push_back("owl" + std::to_string(k));
  ASSERT_EQ(console.tool(add).status, 0);
  auto hits = [&](std::vector<std::string> args) {
    const std::string out = console.tool(args).out;
    return std::count(out.begin(), out.end(), '\n') / 2;
  };
  EXPECT_EQ(hits({"query", "owls"}), 10);
  EXPECT_EQ(hits({"query", "owls", "--limit=0"}), 12);
  EXPECT_EQ(console.tool({"query", "owls", "--count"}).out, "12\n");
}

// A removed document is no longer among the documents a score counts: N and the average length
// are those of the other four.
TEST_F(SearchTool, ARemovedDocumentLeavesTheScores) {
  ASSERT_EQ(db.tool({"remove", "--offset", "0"}).status, 0);
  expectAnswers({{{"query", "interest"}, hit(38, "2.txt", "1.8684", kTwo)}});
}

// What is refused, and how each query ends: 0 some document answers, 1 none does, 2 an error.
TEST_F(SearchTool, ErrorsAndExitStatuses) {
  const std::string wordIs = ", which can't be part of a word: a word is a run of the letters A-Z and a-z\n";
  const std::string unicodeCan = ", which a letters database can't hold: a database made with --words unicode can\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
    int status;
  } cases[] = {
      {{"query", "Dröge"}, "ftindex-tool: query: 'Dröge' holds 'ö'" + unicodeCan, 2},
      {{"query", "x86"}, "ftindex-tool: query: 'x86' holds '8'" + unicodeCan, 2},
      {{"query", "free-software"}, "ftindex-tool: query: 'free-software' holds the byte '-' (0x2d)" + wordIs, 2},
      {{"query", "\"free software"}, "ftindex-tool: query: the phrase opened by '\"' is not closed\n", 2},
      {{"query", "OR", "kernel"}, "ftindex-tool: query: OR must stand between two terms\n", 2},
      {{"query", "kernel OR"}, "ftindex-tool: query: OR must stand between two terms\n", 2},
      {{"query", "--", "-kernel"},
       "ftindex-tool: query: a term with '-' leaves out documents that the other terms find, and the query has no "
       "other term\n",
       2},
      {{"query", "kernel OR -free"},
       "ftindex-tool: query: a term with '-' leaves out documents that the other terms find, and a group between ORs "
       "has no other term\n",
       2},
      {{"query", "unicorn"}, "", 1},
      {{"query", "The", "kernel"},
       "ftindex-tool: query: 'The' is a common word, which the index leaves out; searched without it\n", 0},
      {{"prefix", "inter-"}, "illegal word:|inter-|\n", 2},
  };
  for (const auto& c : cases) {
    const Outcome outcome = db.tool(c.args);
    EXPECT_EQ(outcome.err, c.err) << joined(c.args);
    EXPECT_EQ(outcome.status, c.status) << joined(c.args);
    EXPECT_EQ(outcome.out.empty(), c.status != 0) << joined(c.args);
  }
  // A query of common words alone: one line says why, naming each word.
  const Outcome common = db.tool({"query", "the", "of"});
  EXPECT_EQ(common.status, 2);
  EXPECT_EQ(common.out, "");
  EXPECT_EQ(common.err,
            "ftindex-tool: query: nothing is left to search: 'the' is a common word, which the index leaves out; 'of' "
            "is a common word, which the index leaves out\n");
}

// "query -" answers each line in turn; its status is 2 when a line was an error, else 0 when a
// line matched, else 1.
TEST_F(SearchTool, QueriesFromStandardInput) {
  const Outcome several = run(db, {"query", "-"}, "interest\nDröge\nunicorn\n\"linux kernel\"\n");
  EXPECT_EQ(several.out, hit(38, "2.txt", "1.3318", kTwo) + hit(0, "1.txt", "1.0262", kOne) +
                             hit(139, "4.txt", "1.1360", "...a kernel. The Linux kernel is free software."));
  EXPECT_EQ(several.err,
            "ftindex-tool: query: 'Dröge' holds 'ö', which a letters database can't hold: a database made with "
            "--words unicode can\n");
  EXPECT_EQ(several.status, 2);
  EXPECT_EQ(run(db, {"query", "-"}, "unicorn\nkernel\n").status, 0);
  EXPECT_EQ(run(db, {"query", "-"}, "unicorn\nzebra\n").status, 1);
  EXPECT_EQ(run(db, {"query", "-", "--count"}, "interest\nunicorn\n").out, "2\n0\n");
  // A line that is an error before any that can be searched: the index is read for the later ones.
  const Outcome errorFirst = run(db, {"query", "-", "--count"}, "Dr\xc3\xb6ge\ninterest\n");
  EXPECT_EQ(errorFirst.out, "2\n");
  EXPECT_EQ(errorFirst.status, 2);
}

// --json: a line per query that parses, its spans around the matched words of its snippet (shown
// here in brackets), an error as {"query", "error"}.
TEST_F(SearchTool, JsonLinesParseAndTheirSpansMarkTheMatches) {
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
  db.write("marks.py",
           "import json, sys\n"
           "for line in sys.stdin.buffer:\n"
           "  d = json.loads(line)\n"
           "  out = d['query'].encode('utf-8', 'surrogateescape')\n"
           "  if 'error' in d:\n"
           "    sys.stdout.buffer.write(out + b': ' + d['error'].encode() + b'\\n')\n"
           "    continue\n"
           "  out += b': %d\\n' % d['count']\n"
           "  for h in d['hits']:\n"
           "    s, at, marked = h['snippet'].encode('utf-8', 'surrogateescape'), 0, b''\n"
           "    for b, e in h['spans']:\n"
           "      marked += s[at:b] + b'[' + s[b:e] + b']'\n"
           "      at = e\n"
           "    out += b'%d %.4f %s\\n' % (h['offset'], h['score'], marked + s[at:])\n"
           "  sys.stdout.buffer.write(out)\n");
  const std::string queries = "interest\n\"linux kernel\"\ncontrol\nDröge\nunicorn\n";
  const Outcome marked = db.run(queries, "/bin/sh", {"-c", FTINDEX_TOOL + std::string(" query --json - | python3 marks.py")});
  EXPECT_EQ(marked.out,
            "interest: 2\n"
            "38 1.3318 The [interest] rate rose. [Interest] rates fall; [interest] grows.\n"
            "0 1.0262 Compound [interest] pays for patience.\n"
            "\"linux kernel\": 1\n"
            "139 1.1360 ...a kernel. The [Linux] [kernel] is free software.\n"
            "control: 1\n"
            "218 1.3719 Bad\\x01[control] and\\x7f the end of the road.\n"
            "Dröge: 'Dröge' holds 'ö', which a letters database can't hold: a database made with --words unicode "
            "can\n"
            "unicorn: 0\n");
  EXPECT_EQ(db.run("", "/bin/sh", {"-c", FTINDEX_TOOL + std::string(" query interest --json --count")}).out,
            "{\"query\": \"interest\", \"count\": 2}\n");
}

// DOCWORDS is a cache: without it (a database the console built), behind TEXTFILE (documents the
// console added after it was written) or damaged in any way, the answers are those of the file
// that ftindex-tool add left.
TEST_F(SearchTool, EveryStateOfDocWordsGivesTheSameAnswers) {
  const std::vector<std::vector<std::string>> queries = {
      {"query", "interest"},       {"query", "interesting", "--order=insertion"}, {"query", "distribution*"},
      {"query", "\"linux kernel\""}, {"query", "control OR rate"},                 {"query", "interest* -rate"},
      {"query", "--keys", "interest"}, {"prefix", "inter"},                        {"prefix", "d"},
  };
  auto answers = [&](const Console& console) {
    std::vector<Outcome> all;
    for (const auto& args : queries) all.push_back(run(console, args));
    return all;
  };
  const std::vector<Outcome> expected = answers(db);

  Console byConsole;
  writeDocuments(byConsole);
  ASSERT_EQ(byConsole.run("i 1.txt\ni 2.txt\ni 3.txt\ni 4.txt\ni 5.txt\nx\n").status, 0);
  ASSERT_FALSE(byConsole.dir().exists("DOCWORDS"));
  EXPECT_EQ(answers(byConsole), expected) << "built by the console";

  Console behind;
  writeDocuments(behind);
  ASSERT_EQ(behind.tool({"add", "--words", "letters", "1.txt", "2.txt", "3.txt"}).status, 0);
  ASSERT_EQ(behind.run("i 4.txt\ni 5.txt\nx\n").status, 0);
  EXPECT_EQ(answers(behind), expected) << "two documents added by the console";

  // The header is 28 bytes: the magic, TEXTFILE's device and inode, a checksum; each record
  // starts with its size.
  const std::string good = db.file("DOCWORDS");
  auto flipped = [&](size_t at) {
    std::string bytes = good;
    bytes[at] ^= 0x41;
    return bytes;
  };
  const std::pair<const char*, std::string> damaged[] = {
      {"the magic flipped", flipped(0)},
      {"the inode flipped", flipped(20)},
      {"the first record's size flipped", flipped(28)},
      {"a byte in the middle flipped", flipped(good.size() / 2)},
      {"the last byte flipped", flipped(good.size() - 1)},
      {"cut in the header", good.substr(0, 20)},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"the last byte cut", good.substr(0, good.size() - 1)},
      {"emptied", ""},
  };
  for (const auto& [damage, bytes] : damaged) {
    db.write("DOCWORDS", bytes);
    EXPECT_EQ(answers(db), expected) << damage;
  }
}

}  // namespace
}  // namespace ftindex::testing
