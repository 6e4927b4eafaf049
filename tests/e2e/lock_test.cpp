// A console holds its database's lock only while a command runs: one left open and idle keeps no
// other program out, two consoles take turns, and each sees at its next command what the others
// changed meanwhile. A program that meets the lock held in a conflicting way waits for it, and is
// refused only when it stays held for the whole wait (10 s), with nothing touched. A file cut short
// between a running console's commands by a process that ignores the lock ends the run with a
// message, not a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "e2e/harness.h"
#include "support/madeupwords.h"
#include "util/dirlock.h"

namespace ftindex::testing {
namespace {

std::string inUse(const Console& console) {
  char path[PATH_MAX];
  if (!::realpath(console.dir().path().c_str(), path)) return "";
  return std::string(path) + " is in use by another process\n";
}

class Lock : public ::testing::Test {
 protected:
  void SetUp() override {
    console.write("doc", "Owls hunt mice at night; the fox hunts rabbits at dawn.\n");
    ASSERT_EQ(console.run("i doc\nx\n").status, 0);
  }

  Console console;
};

const std::vector<std::vector<std::string>> kToolCommands = {
    {"rebuild"},          {"check"},         {"check", "--deep"}, {"stats"},   {"query", "owls"},
    {"range", "b", "z"},  {"near", "0.01"},  {"prefix", "ow"},    {"dot"},     {"add", "doc"},
};

std::string searched(const std::string& word, bool found) {
  return "enter search-word: \n*** Searching for word " + word + " \n" + (found ? "Found the key!\n" : "");
}

TEST_F(Lock, AnIdleConsoleKeepsNoOneOutAndSeesWhatTheyChangedAtItsNextCommand) {
  console.write("doc2", "Badgers dig setts in the wood.\n");
  RunningConsole first(console);

  Outcome second = console.run("i doc2\nx\n");
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.status, 0);
  for (const auto& args : kToolCommands) {
    Outcome tool = console.tool(args);
    EXPECT_EQ(tool.status, 0) << args[0] << ": " << tool.err;
  }
  EXPECT_FALSE(console.dir().exists("B-TREE_FILE.rebuild"));

  // The rebuild replaced the files the first console opened, and the second console added to
  // them: both are seen, with nothing said.
  first.send("s badgers\ns owls\n");
  Outcome run = first.finish();
  EXPECT_EQ(run.out, kMenu + searched("badgers", true) + kMenu + searched("owls", true) + kMenu +
                         "\n*** Exiting .........\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);
}

TEST_F(Lock, TwoConsolesTakeTurnsAndEachSeesTheOthersDocuments) {
  console.write("doc2", "Badgers dig setts in the wood.\n");
  console.write("doc3", "Herons wade in the shallows.\n");
  RunningConsole first(console);
  RunningConsole second(console);

  first.send("i doc2\n");
  for (int tries = 0; console.file("TEXTFILE").find("Badgers") == std::string::npos; ++tries) {
    ASSERT_LT(tries, 10000) << "the first console never inserted doc2";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  second.send("i doc3\ns badgers\n");
  Outcome secondRun = second.finish();
  first.send("s herons\n");
  Outcome firstRun = first.finish();

  EXPECT_EQ(secondRun.err, "");
  EXPECT_EQ(secondRun.status, 0);
  EXPECT_TRUE(secondRun.out.ends_with(searched("badgers", true) + kMenu + "\n*** Exiting .........\n"))
      << secondRun.out;
  EXPECT_EQ(firstRun.err, "");
  EXPECT_EQ(firstRun.status, 0);
  EXPECT_TRUE(firstRun.out.ends_with(searched("herons", true) + kMenu + "\n*** Exiting .........\n")) << firstRun.out;
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);
  EXPECT_FALSE(console.dir().exists("JOURNAL")) << "removed by the last console to close the database";
}

TEST_F(Lock, AFreshDatabaseIsLockedBeforeItsFilesAreCreated) {
  Console fresh;
  io::DirectoryLock other;
  ASSERT_EQ(other.acquire(fresh.dir().path(), io::DirectoryLock::Kind::Exclusive), io::DirectoryLock::Result::Held);
  Outcome refused = fresh.run("x\n");  // after waiting 10 s
  EXPECT_EQ(refused.out, "ftindex: " + inUse(fresh)) << "refused before any creation message";
  EXPECT_EQ(refused.status, 255);
  EXPECT_FALSE(fresh.dir().exists("B-TREE_FILE"));
  other.release();
  EXPECT_EQ(fresh.run("x\n").out, freshRun(kMenu));
}

TEST_F(Lock, ACommandThatMeetsTheLockHeldForTheWholeWaitIsSkippedAndTheRunGoesOn) {
  RunningConsole running(console);
  io::DirectoryLock other;
  ASSERT_EQ(other.acquire(console.dir().path(), io::DirectoryLock::Kind::Exclusive), io::DirectoryLock::Result::Held);
  running.send("s owls\n");
  // At the end of its input the console waits for the lock again to remove JOURNAL, and leaves
  // it when the lock stays held.
  Outcome run = running.finish();
  other.release();
  EXPECT_EQ(run.out, kMenu + searched("owls", false) + kMenu + "\n*** Exiting .........\n");
  EXPECT_EQ(run.err, "ftindex: " + inUse(console));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(console.run("s owls\nx\n").out, kMenu + searched("owls", true) + kMenu + "\n*** Exiting .........\n");
}

// A program that drives the console through pipes sees each answer, and the menu after it, before
// it sends the next command: what the console printed goes out before it waits for input, into a
// file as into a pipe.
TEST_F(Lock, AConsoleDrivenThroughAPipeAnswersEachCommandBeforeTheNextIsSent) {
  const std::string exit = "\n*** Exiting .........\n";
  const std::string afterS = console.run("s owls\nx\n").out, afterBoth = console.run("s owls\nS mice\nx\n").out;
  for (RunningConsole::Output output : {RunningConsole::Output::File, RunningConsole::Output::Pipe}) {
    SCOPED_TRACE(output == RunningConsole::Output::File ? "into a file" : "into a pipe");
    RunningConsole running(console, output);
    EXPECT_TRUE(running.printedSoFar(kMenu));
    running.send("s owls\n");
    EXPECT_TRUE(running.printedSoFar(afterS.substr(0, afterS.size() - exit.size())));
    running.send("S mice\n");
    EXPECT_TRUE(running.printedSoFar(afterBoth.substr(0, afterBoth.size() - exit.size())));
    EXPECT_EQ(running.finish().out, afterBoth);
  }
}

// A console whose reader is behind keeps no writer out: it answers under the lock, lets the lock
// go with its answer still waiting for the reader, and the reader later gets exactly the answer
// of the database as it was before the writer: P's lines, and S's documents, which go from
// TEXTFILE's mapping when they go, after an add has appended to it or a rebuild has put a new one
// in its place.
TEST_F(Lock, AConsoleWhoseReaderIsBehindKeepsNoWriterOut) {
  // Answers longer than a pipe holds: P lists 12,000 keys, and S prints 40 short documents and a
  // long one.
  std::string script;
  for (int k = 0; k < 40; ++k) {
    console.write("short" + std::to_string(k), madeUpDocument("Owls", k, 0, 400, 300));
    script += "i short" + std::to_string(k) + "\n";
  }
  std::string words = "Owls";
  for (uint32_t n = 0; n < 12000; ++n) words += " " + madeUpWord(n, 4);
  console.write("long", words + "\n");
  ASSERT_EQ(console.run(script + "i long\nx\n").status, 0);

  int added = 0;
  for (const std::string command : {"P\n", "S owls\n"})
    for (const std::string writer : {"add", "rebuild"}) {
      SCOPED_TRACE(command + writer);
      const Outcome alone = console.run(command);
      ASSERT_GT(alone.out.size(), 100000u);
      std::vector<std::string> writing = {"--wait", "2", writer};
      if (writer == "add") {
        writing.push_back("badgers" + std::to_string(added++));
        console.write(writing.back(), "Badgers dig setts in the wood.\n");
      }
      RunningConsole running(console, RunningConsole::Output::Pipe);
      running.send(command);
      // The answer has begun to come out: the console holds the lock and answers.
      ASSERT_TRUE(running.unreadBeyond(kMenu.size()));
      const Outcome written = console.tool(writing);
      EXPECT_EQ(written.status, 0) << written.err;
      EXPECT_EQ(running.finish(), alone);
    }
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);
  EXPECT_NE(console.run("s badgers\nx\n").out.find("Found the key!"), std::string::npos);
}

TEST_F(Lock, ReadersShareTheLockAndWritersWaitForThem) {
  console.write("doc2", "Badgers dig setts in the wood.\n");
  io::DirectoryLock reader;
  ASSERT_EQ(reader.acquire(console.dir().path(), io::DirectoryLock::Kind::Shared), io::DirectoryLock::Result::Held);
  EXPECT_EQ(console.tool({"check"}).status, 0);
  EXPECT_EQ(console.tool({"query", "owls"}).status, 0);
  Started rebuild = console.start("", FTINDEX_TOOL, {"rebuild"});
  Started writer = console.start("i doc2\nx\n");
  reader.release();
  EXPECT_EQ(rebuild.wait().status, 0);
  EXPECT_EQ(writer.wait().status, 0);
  EXPECT_EQ(console.tool({"query", "badgers"}).status, 0);
}

TEST_F(Lock, AReaderThatMeetsAChangeWaitsForItAndThenAnswers) {
  console.write("doc2", "Badgers dig setts in the wood.\n");
  io::DirectoryLock writer;
  ASSERT_EQ(writer.acquire(console.dir().path(), io::DirectoryLock::Kind::Exclusive), io::DirectoryLock::Result::Held);
  Started query = console.start("", FTINDEX_TOOL, {"query", "owls"});
  Started search = console.start("s owls\nx\n");
  writer.release();
  const Outcome answered = query.wait();
  EXPECT_EQ(answered.status, 0) << answered.err;
  EXPECT_NE(answered.out.find("Owls hunt mice"), std::string::npos) << answered.out;
  EXPECT_EQ(search.wait().out, kMenu + searched("owls", true) + kMenu + "\n*** Exiting .........\n");
}

// A cut to a whole number of the system's pages takes the mapping's pages away; one within a page
// leaves zeros after it in the mapping, which a command would take for entries or for damage; a
// document appended after one would follow a hole of zeros. Each is said as the cut it is.
TEST_F(Lock, AFileCutShortUnderTheRunningConsoleEndsItsRunWithAMessage) {
  console.write("doc2", "Badgers dig setts in the wood.\n");
  struct Case {
    const char* file;
    off_t length;         // where the cut leaves it
    const char* command;  // one that reads the file where the cut took it away, or appends to it
  };
  const Case cases[] = {
      {"B-TREE_FILE", 0, "s owls\n"},
      {"POSTINGSFILE", 0, "i doc2\n"},
      {"TEXTFILE", 0, "S owls\n"},
      {"B-TREE_FILE", 100, "s owls\n"},  // not a whole number of pages
      {"B-TREE_FILE", 100, "P\n"},
      {"POSTINGSFILE", 2, "i doc2\n"},  // what looks like damage: a free list at 0x0000ffff
      {"TEXTFILE", 10, "i doc2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " cut to " + std::to_string(c.length) + ", " + c.command);
    RunningConsole running(console);
    // The journal is opened once the files are mapped: only a cut after that is one under a
    // running console (before it, the console finds a file it opens damaged). The cut comes once
    // the console waits for its next command without the lock, as a program that ignores the
    // lock would find it between one's commands.
    for (int tries = 0; !console.dir().exists("JOURNAL") && tries < 10000; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    io::DirectoryLock between;
    ASSERT_EQ(between.acquire(console.dir().path(), io::DirectoryLock::Kind::Exclusive, std::chrono::seconds(10)),
              io::DirectoryLock::Result::Held);
    between.release();
    ASSERT_EQ(::truncate(console.dir().file(c.file).c_str(), c.length), 0);
    running.send(c.command);
    Outcome run = running.finish();
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, std::string("ftindex: ") + c.file + " was cut short by another process\n");
    EXPECT_EQ(run.out.find("corrupted"), std::string::npos) << run.out;
    EXPECT_EQ(console.file(c.file).size(), static_cast<size_t>(c.length));  // nothing written after the cut
    // A fresh database for the next case; a change the signal stopped went with the files.
    for (const char* file : {"B-TREE_FILE", "POSTINGSFILE", "TEXTFILE", "DOCNAMES", "JOURNAL"})
      std::remove(console.dir().file(file).c_str());
    ASSERT_EQ(console.run("i doc\nx\n").status, 0);
  }
}

}  // namespace
}  // namespace ftindex::testing
