// ftindex-tool add against a tree that another process keeps changing under it: a subdirectory
// swapped, again and again, for a symbolic link to a directory outside the tree that holds files
// of the same names. Whatever instant a swap meets, the walk reads the files that were in the
// tree or skips them, and never a byte of the outside files gets into the index.
//
// FTINDEX_WALK_RACES sets the number of walks (200 unless set).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "e2e/harness.h"

namespace ftindex::testing {
namespace {

namespace fs = std::filesystem;

// The word of the outside files, which no file of the tree holds, and one that only the files of
// the swapped subdirectory hold.
constexpr const char* kOutsideWord = "smuggled";
constexpr const char* kSubWord = "heron";

// The files of the subdirectory, and of the outside directory under the same names.
const char* const kSwappedFiles[] = {"1.txt", "2.txt", "3.txt", "deeper/4.txt", "deeper/5.txt"};

int walkRaces() {
  const char* walks = std::getenv("FTINDEX_WALK_RACES");
  return walks ? std::atoi(walks) : 200;
}

// A process that swaps two names (RENAME_EXCHANGE) over and over until it is ended, at the
// latest with the test's process.
class Swapper {
 public:
  Swapper(const std::string& one, const std::string& other) : pid_(::fork()) {
    if (pid_ != 0) return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (;;)
      if (::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) ::_exit(1);
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  ~Swapper() { stop(); }

  // Ends the process; true when it was still swapping.
  bool stop() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t pid_;
};

// No byte of the outside files in `console`'s database after `run`, and the database sound.
void expectNothingFromOutside(const Console& console, const Outcome& run) {
  ASSERT_EQ(console.file("TEXTFILE").find(kOutsideWord), std::string::npos) << run.err;
  ASSERT_EQ(console.tool({"query", "--keys", kOutsideWord}).out, "");
  ASSERT_EQ(console.tool({"query", kOutsideWord}).status, 1);
  const Outcome checked = console.tool({"check", "--deep"});
  ASSERT_EQ(checked.status, 0) << checked.out;
}

TEST(WalkRace, ASubdirectorySwappedForALinkNeverBringsOutsideBytesIn) {
  TempDir base;
  fs::create_directories(base.file("tree/sub/deeper"));
  fs::create_directories(base.file("outside/deeper"));
  base.write("tree/a.txt", "otters swim in rivers\n");
  base.write("tree/zeta.txt", "badgers dig setts\n");
  for (const char* name : kSwappedFiles) {
    base.write(std::string("tree/sub/") + name, std::string(kSubWord) + "s wade in shallow water\n");
    base.write(std::string("outside/") + name, std::string(kOutsideWord) + " bytes from beyond the tree\n");
  }
  // tree/sub and base/spare trade places: tree/sub is the real directory or a link to ../outside.
  fs::create_directory_symlink("../outside", base.file("spare"));
  Swapper swapper(base.file("tree/sub"), base.file("spare"));

  // Each walk adds the tree to a new database, and brings a database that lives through every
  // walk up to date (what changed is read again, what is gone removed).
  Console updated;
  int withSub = 0, withoutSub = 0;
  for (int walk = 0; walk < walkRaces(); ++walk) {
    SCOPED_TRACE("walk " + std::to_string(walk));
    Console fresh;
    const Outcome added = fresh.tool({"add", base.file("tree")});
    ASSERT_EQ(added.status, 0) << added.err;
    ASSERT_NO_FATAL_FAILURE(expectNothingFromOutside(fresh, added));
    ++(fresh.file("TEXTFILE").find(kSubWord) != std::string::npos ? withSub : withoutSub);
    const Outcome update = updated.tool({"add", "--update", "--prune", base.file("tree")});
    ASSERT_EQ(update.status, 0) << update.err;
    ASSERT_NO_FATAL_FAILURE(expectNothingFromOutside(updated, update));
  }
  EXPECT_TRUE(swapper.stop()) << "the swaps stopped on their own";
  // The swaps went on throughout: some walks met the real subdirectory, some did not.
  EXPECT_GT(withSub, 0);
  EXPECT_GT(withoutSub, 0);
  RecordProperty("walks_with_the_subdirectory", withSub);
  RecordProperty("walks_without_it", withoutSub);
}

}  // namespace
}  // namespace ftindex::testing
