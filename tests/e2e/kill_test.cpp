// Crash recovery: the console is killed with SIGKILL at random moments (from a fixed seed) of a
// long insertion, many times over. After each kill ftindex-tool check passes, or refuses a
// database that holds an interrupted change; the next console undoes that change, saying so on
// standard error, and then check --deep passes with no rebuild, every word of every document in
// TEXTFILE is found, and TEXTFILE holds exactly the documents inserted so far, in order: none is
// lost and none is left half indexed.
//
// FTINDEX_KILL_TRIALS sets the number of kills (20 unless set; scripts/crash-soak.sh runs many).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>

#include "e2e/harness.h"
#include "support/findwords.h"
#include "support/madeupwords.h"

namespace ftindex::testing {
namespace {

constexpr int kDocuments = 150;

std::string documentText(int k) {
  std::string text;
  uint32_t state = 1000 + k;
  for (int w = 0; w < 40; ++w) {
    state = state * 1103515245 + 12345;
    uint32_t n = (state >> 8) % (w % 2 ? 400 : 20000);  // common words and rare ones
    text += madeUpWord(n, 3);
    text += w % 8 == 7 ? ".\n" : " ";
  }
  return text;
}

int killTrials() { return trialsFromEnvironment("FTINDEX_KILL_TRIALS", 20); }

// The documents TEXTFILE holds: it must be the first of them, whole and in order.
int documentsKept(const Console& console) {
  const std::string text = console.file("TEXTFILE");
  std::string expected;
  int kept = 0;
  while (kept < kDocuments && expected.size() < text.size()) expected += '\x16' + documentText(kept++);
  EXPECT_EQ(text, expected) << "TEXTFILE lost or mixed up a document";
  return kept;
}

// The script that inserts the documents from `first` on.
std::string insertFrom(const Console& console, int first) {
  std::string script;
  for (int k = first; k < kDocuments; ++k) {
    console.write("doc" + std::to_string(k), documentText(k));
    script += "i doc" + std::to_string(k) + "\n";
  }
  return script + "x\n";
}

TEST(Kill, EveryKilledInsertionIsUndoneByTheNextWriter) {
  // The time a whole insertion takes here bounds the moments at which to kill.
  Console timing("128 1.5\n");
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(timing.run(insertFrom(timing, 0)).status, 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

  std::mt19937 random(20261222);
  std::uniform_int_distribution<useconds_t> moment(1, static_cast<useconds_t>(whole.count()) + 1);
  int killed = 0, undone = 0;
  auto console = std::make_unique<Console>("128 1.5\n");
  for (int trial = 0; trial < killTrials(); ++trial) {
    SCOPED_TRACE("kill " + std::to_string(trial));
    int first = documentsKept(*console);
    if (first == kDocuments) {  // all in: start a new collection
      console = std::make_unique<Console>("128 1.5\n");
      first = 0;
    }
    console->killAfter(moment(random));
    Outcome run = console->run(insertFrom(*console, first));
    console->killAfter(0);
    ASSERT_TRUE(run.status == 0 || run.status == 128 + SIGKILL) << run.status;
    killed += run.status != 0;

    Outcome check = console->tool({"check"});
    if (!console->dir().exists("TEXTFILE")) {  // killed while creating the database: nothing to lose
      ASSERT_EQ(check.status, 2);
      ASSERT_NE(check.err.find("cannot open"), std::string::npos) << check.err;
      continue;
    }
    const bool interrupted = check.status == 2;
    if (interrupted)
      ASSERT_NE(check.err.find(" holds an interrupted change that a writer must finish\n"), std::string::npos)
          << check.err;
    else
      ASSERT_EQ(check.status, 0) << check.out << check.err;
    undone += interrupted;
    const Outcome next = console->run("x\n");
    ASSERT_EQ(next.status, 0) << next.out << next.err;
    EXPECT_EQ(next.err.find("undid an interrupted change") != std::string::npos, interrupted) << next.err;
    Outcome recheck = console->tool({"check", "--deep"});
    ASSERT_EQ(recheck.status, 0) << recheck.out;
    WordsFound found = findEveryWord(console->dir().path());
    ASSERT_EQ(found.lost, 0) << found.firstMiss;
    ASSERT_EQ(found.documents, documentsKept(*console));
  }
  RecordProperty("trials", killTrials());
  RecordProperty("kills", killed);
  RecordProperty("undone", undone);
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace ftindex::testing
