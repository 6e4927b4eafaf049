// A journal that can't be trusted is never applied. A console killed in the middle of an
// insertion leaves a hot journal; damaged in any of the ways below, every program refuses the
// database in one line and leaves every file as it is, and `ftindex-tool rebuild` makes the index
// anew from TEXTFILE and removes the journal.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "db/commands.h"
#include "db/database.h"
#include "e2e/harness.h"
#include "util/crc32c.h"
#include "util/dirlock.h"
#include "util/fault.h"
#include "util/le.h"

namespace ftindex::testing {
namespace {

const char* const kDatabaseFiles[] = {"B-TREE_FILE", "POSTINGSFILE", "TEXTFILE", "DOCNAMES", "JOURNAL", "CHANGES"};

// In a child process: opens the database in `dir` and inserts `file`, stopped by the fault hook at
// the insertion's `n`-th write as a kill would stop it.
void insertStoppedAt(const std::string& dir, const std::string& file, uint64_t n) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Database db;
    if (!setparms(db, dir).ok() || !dbopen(db, dir).ok()) ::_exit(1);
    io::fault::failWrite(n, io::fault::Action::Exit);
    insertDocument(db, file);
    ::_exit(0);
  }
  int status;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == io::fault::kCrashStatus) << status;
}

// A database of three documents and a fourth whose insertion was stopped among its keys, once
// its text and name were stored: its journal is hot.
class HotJournal : public ::testing::Test {
 protected:
  void SetUp() override { make(console); }

  static void make(const Console& console) {
    console.write("a", "Owls hunt mice at night.\n");
    console.write("b", "The quick brown fox jumps over the lazy dog.\n");
    console.write("c", "Foxes and cats rarely share a burrow.\n");
    console.write("d", "Badgers dig setts; owls and foxes hunt voles at dawn and dusk.\n");
    ASSERT_EQ(console.run("i a i b i c x\n").status, 0);
    insertStoppedAt(console.dir().path(), console.dir().file("d"), 70);
    ASSERT_EQ(Journal::stateAt(*io::Directory::open(console.dir().path())), journal::State::Hot);
    const std::string hot = console.file("JOURNAL");
    ASSERT_GE(io::get32(reinterpret_cast<const unsigned char*>(hot.data()) + journal::kCountAt), 2);
  }

  std::vector<std::string> files() const {
    std::vector<std::string> bytes;
    for (const char* name : kDatabaseFiles) bytes.push_back(console.file(name));
    return bytes;
  }

  std::string refusal(const std::string& why) const {
    return "ftindex: " + io::directoryName(console.dir().path()) + " holds an interrupted change whose journal is " +
           "damaged (" + why + "); ftindex-tool rebuild indexes TEXTFILE anew and removes it\n";
  }

  Console console;
};

std::string withSizes(std::string journal, uint64_t size) {
  unsigned char* header = reinterpret_cast<unsigned char*>(journal.data());
  for (int i = 0; i < journal::kFiles; ++i) io::put64(header + 24 + 24 * i, size);
  io::put32(header + 16, static_cast<int32_t>(crc32c(header + 20, journal::kHeaderSize - 20)));
  return journal;
}

TEST_F(HotJournal, ThatCantBeTrustedIsRefusedByEveryProgramWithNothingChanged) {
  const std::string hot = console.file("JOURNAL");
  Console other;
  make(other);
  struct Damage {
    const char* what;
    std::string journal;
    std::string why;
  };
  std::string flipped = hot;
  flipped[journal::kHeaderSize + 30] ^= 0x10;
  const Damage damages[] = {
      {"a bit flipped in a record", flipped, "a record fails its checksum"},
      {"zeroed", std::string(hot.size(), '\0'), "its header is damaged"},
      {"cut inside a record", hot.substr(0, journal::kHeaderSize + 20), "a record past its end"},
      {"copied from another database", other.file("JOURNAL"), "it was made for another B-TREE_FILE"},
      {"sizes 0", withSizes(hot, 0), "a record outside what the change found of B-TREE_FILE"},
      {"sizes 2^31-1", withSizes(hot, 2147483647), "a size that would grow B-TREE_FILE"},
      {"of the build before the checksums", "FTJOURN1" + hot.substr(8),
       "it was written by an earlier version, whose records can't be checked"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    console.write("JOURNAL", damage.journal);
    const std::vector<std::string> before = files();
    const Outcome consoleRun = console.run("x\n");
    EXPECT_EQ(consoleRun.status, 255);
    EXPECT_EQ(consoleRun.err, refusal(damage.why));
    EXPECT_EQ(files(), before);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"add", "a"}, {"remove", "a"}, {"check"}, {"query", "owls"}, {"stats"}}) {
      SCOPED_TRACE(args[0]);
      const Outcome tool = console.tool(args);
      EXPECT_EQ(tool.status, 2);
      EXPECT_EQ(tool.err, "ftindex-tool: " + refusal(damage.why).substr(std::string("ftindex: ").size()));
      EXPECT_EQ(files(), before);
    }
  }
}

TEST_F(HotJournal, ThatIsDamagedIsRemovedByARebuildFromTextfile) {
  std::string damaged = console.file("JOURNAL");
  damaged[journal::kHeaderSize + 30] ^= 0x10;
  console.write("JOURNAL", damaged);
  const Outcome rebuilt = console.tool({"rebuild"});
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_NE(rebuilt.err.find("ftindex-tool rebuild: "), std::string::npos) << rebuilt.err;
  EXPECT_EQ(rebuilt.out, "rebuilt the index of 4 documents (" + std::to_string(console.file("TEXTFILE").size()) +
                             " bytes of TEXTFILE)\n");
  EXPECT_FALSE(console.dir().exists("JOURNAL"));
  const Outcome checked = console.tool({"check", "--deep"});
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_NE(console.run("s badgers x\n").out.find("Found the key!"), std::string::npos);
}

TEST_F(HotJournal, ThatIsWholeIsUndoneByTheNextWriter) {
  const Outcome next = console.run("s badgers x\n");
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.err, "ftindex: undid an interrupted change in " + io::directoryName(console.dir().path()) + "\n");
  EXPECT_NE(next.out.find("key \"badgers\": not found"), std::string::npos);
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);
}

}  // namespace
}  // namespace ftindex::testing
