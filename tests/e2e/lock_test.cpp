// A program owns its database for its run: while the console runs on a directory, every other
// program that would open the database is refused at once, says so and changes nothing; readers
// share the lock among themselves. A file cut short under a running console by a process that
// ignores the lock ends the run with a message, not a signal.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "e2e/harness.h"
#include "util/dirlock.h"

namespace ftindex::testing {
namespace {

std::map<std::string, std::string> databaseFiles(const Console& console) {
  std::map<std::string, std::string> files;
  for (const char* name : {"B-TREE_FILE", "POSTINGSFILE", "TEXTFILE"}) files[name] = console.file(name);
  return files;
}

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

TEST_F(Lock, ARunningConsoleKeepsEveryOtherProgramOut) {
  const auto before = databaseFiles(console);
  RunningConsole first(console);

  Outcome second = console.run("i doc\nx\n");
  EXPECT_EQ(second.out, "ftindex: " + inUse(console));
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.status, 255);
  for (const auto& args : kToolCommands) {
    Outcome tool = console.tool(args);
    EXPECT_EQ(tool.err, "ftindex-tool: " + inUse(console)) << args[0];
    EXPECT_EQ(tool.out, "") << args[0];
    EXPECT_EQ(tool.status, 2) << args[0];
  }
  EXPECT_EQ(databaseFiles(console), before);
  EXPECT_FALSE(console.dir().exists("B-TREE_FILE.rebuild"));

  EXPECT_EQ(first.finish().status, 0);
  EXPECT_EQ(console.run("s owls\nx\n").out, kMenu + "enter search-word: \n*** Searching for word owls \nFound the key!\n" +
                                                kMenu + "\n*** Exiting .........\n");
  for (const auto& args : kToolCommands) EXPECT_EQ(console.tool(args).status, 0) << args[0];
}

TEST_F(Lock, AFreshDatabaseIsLockedBeforeItsFilesAreCreated) {
  Console fresh;
  RunningConsole first(fresh);
  Outcome second = fresh.run("x\n");
  EXPECT_EQ(second.out, "ftindex: " + inUse(fresh)) << "refused before any creation message";
  EXPECT_EQ(first.finish().out, freshRun(kMenu));
}

TEST_F(Lock, ReadersShareTheLockAndKeepWritersOut) {
  io::DirectoryLock reader;
  ASSERT_EQ(reader.acquire(console.dir().path(), io::DirectoryLock::Kind::Shared), io::DirectoryLock::Result::Held);
  EXPECT_EQ(console.tool({"check"}).status, 0);
  EXPECT_EQ(console.tool({"query", "owls"}).status, 0);
  EXPECT_EQ(console.tool({"rebuild"}).status, 2);
  EXPECT_EQ(console.run("x\n").status, 255);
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
    // running console (before it, the console finds a file it opens damaged).
    for (int tries = 0; !console.dir().exists("JOURNAL") && tries < 10000; ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(::truncate(console.dir().file(c.file).c_str(), c.length), 0);
    running.send(c.command);
    Outcome run = running.finish();
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, std::string("ftindex: ") + c.file + " was cut short by another process\n");
    EXPECT_EQ(run.out.find("corrupted"), std::string::npos) << run.out;
    EXPECT_EQ(console.file(c.file).size(), static_cast<size_t>(c.length));  // nothing written after the cut
    for (const char* file : {"B-TREE_FILE", "POSTINGSFILE", "TEXTFILE"}) std::remove(console.dir().file(file).c_str());
    ASSERT_EQ(console.run("i doc\nx\n").status, 0);  // a fresh database for the next case
  }
}

}  // namespace
}  // namespace ftindex::testing
