// ftindex-tool waits for a program that holds the database as long as --wait says, and its
// writers hold the lock only for a batch of changes at a time: a query answers while a long add
// runs, and an add beside a console inserting too leaves every document of both in a sound index.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/harness.h"
#include "support/findwords.h"
#include "support/madeupwords.h"
#include "util/dirlock.h"

namespace ftindex::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Every document starts with the word that the queries ask for.
const std::string kMarker = madeUpWord(7, 3);

// The text of document `k`: the marker and `words` made-up words, rare ones among them.
std::string documentText(int k, int words) {
  std::string text = kMarker;
  uint32_t state = 9000 + k;
  for (int w = 1; w < words; ++w) {
    state = state * 1103515245 + 12345;
    text += w % 10 == 0 ? ".\n" : " ";
    text += madeUpWord((state >> 8) % 50000, 3);
  }
  return text + ".\n";
}

// Writes `count` documents of `words` words each into directory `dir` of `console`, as files
// dir/dNNNN, and returns the directory's path.
std::string writeDocuments(const Console& console, const std::string& dir, int first, int count, int words) {
  std::filesystem::create_directory(console.dir().file(dir));
  for (int k = first; k < first + count; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "/d%05d", k);
    console.write(dir + name, documentText(k, words));
  }
  return console.dir().file(dir);
}

// The number of documents that stats counts in the database of `console`.
int documentsIn(const Console& console) {
  const std::string out = console.tool({"stats"}).out;
  const size_t at = out.find("\ndocuments:");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 11);
}

// True while the program `started` runs: it has not ended (it is looked at, not waited for).
bool running(const Started& started) {
  siginfo_t info{};
  return ::waitid(P_PID, started.pid(), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::string inUse(const Console& console) {
  return "ftindex-tool: " + std::filesystem::canonical(console.dir().path()).string() +
         " is in use by another process\n";
}

class ToolTurns : public ::testing::Test {
 protected:
  void SetUp() override {
    console.write("doc", kMarker + " owls hunt mice at night.\n");
    ASSERT_EQ(console.tool({"add", "doc"}).status, 0);
  }

  Console console;
};

// A wait of 0 refuses at once, one of half a second after about that long, readers and writers
// alike, and neither touches the database. The bounds above are far below the 10 s of the default.
TEST_F(ToolTurns, WaitsForTheLockAsLongAsWaitSays) {
  const std::string before = console.file("TEXTFILE");
  io::DirectoryLock other;
  ASSERT_EQ(other.acquire(console.dir().path(), io::DirectoryLock::Kind::Exclusive), io::DirectoryLock::Result::Held);
  const struct {
    const char* wait;
    std::chrono::milliseconds atLeast;
  } cases[] = {{"0", std::chrono::milliseconds(0)}, {"0.5", std::chrono::milliseconds(500)}};
  for (const auto& c : cases) {
    for (const std::vector<std::string>& command : {std::vector<std::string>{"query", kMarker}, {"add", "doc"}}) {
      SCOPED_TRACE(std::string("--wait ") + c.wait + " " + command[0]);
      std::vector<std::string> args{"--wait", c.wait};
      args.insert(args.end(), command.begin(), command.end());
      const Clock::time_point start = Clock::now();
      const Outcome refused = console.tool(args);
      const Clock::duration took = Clock::now() - start;
      EXPECT_EQ(refused, (Outcome{"", inUse(console), 2}));
      EXPECT_GE(took, c.atLeast);
      EXPECT_LT(took, std::chrono::seconds(5));
    }
  }
  other.release();
  EXPECT_EQ(console.file("TEXTFILE"), before);
  EXPECT_EQ(console.tool({"--wait", "0", "add", "doc"}).status, 0);
}

TEST_F(ToolTurns, AWaitThatIsNoNumberOfSecondsIsAUsageError) {
  for (const char* wait : {"", "x", "-1", "1s", "nan", "2000000"}) {
    const Outcome refused = console.tool({"--wait", wait, "stats"});
    EXPECT_EQ(refused, (Outcome{"", std::string("ftindex-tool: --wait needs a number of seconds from 0 to 1000000, not '") +
                                        wait + "'\nTry 'ftindex-tool --help'.\n",
                                2}));
  }
}

// The queries start once the add has inserted its first document, one after another, each
// waiting as long as it must; with the lock held for the whole add, the first would answer only
// after it. The add is long enough for many batches: one of 400 documents came to take less than
// two, and a query that waited out the second found the add ended.
TEST_F(ToolTurns, AQueryAnswersWhileALongAddRuns) {
  const std::string docs = writeDocuments(console, "docs", 0, 1600, 2500);
  Started add = console.start("", FTINDEX_TOOL, {"add", docs});
  while (documentsIn(console) < 2 && running(add)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  int answeredDuringAdd = 0;
  while (running(add)) {
    const Outcome query = console.tool({"--wait", "60", "query", "--limit", "0", kMarker});
    ASSERT_EQ(query.status, 0) << query.err;
    answeredDuringAdd += running(add);
  }
  const Outcome added = add.wait();
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_GT(answeredDuringAdd, 0);
  EXPECT_EQ(documentsIn(console), 1601);
}

// An add and a console that insert at the same time take turns: every document of both is
// there, found by each of its words, and check --deep is clean.
TEST_F(ToolTurns, AnAddBesideAConsoleThatInsertsLeavesEveryDocumentOfBoth) {
  const std::string docs = writeDocuments(console, "docs", 0, 300, 300);
  writeDocuments(console, "more", 1000, 100, 300);
  std::string script;
  for (int k = 1000; k < 1100; ++k) script += "i more/d0" + std::to_string(k) + "\n";
  StartingGate gate;
  Started add = console.start("", FTINDEX_TOOL, {"add", docs}, &gate);
  Started inserting = console.start(script + "x\n", FTINDEX_BINARY, {}, &gate);
  gate.open();
  const Outcome added = add.wait();
  const Outcome inserted = inserting.wait();
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.err, "");
  EXPECT_EQ(inserted.status, 0) << inserted.err;
  EXPECT_EQ(inserted.err, "");
  EXPECT_EQ(documentsIn(console), 401);
  const Outcome check = console.tool({"check", "--deep"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  const WordsFound found = findEveryWord(console.dir().path());
  EXPECT_EQ(found.documents, 401);
  EXPECT_EQ(found.lost, 0) << found.firstMiss;
}

}  // namespace
}  // namespace ftindex::testing
