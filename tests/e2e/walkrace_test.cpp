// ftindex-tool add against a tree that another process keeps changing under it: a subdirectory
// swapped, again and again, for a symbolic link to a directory outside the tree that holds files
// of the same names. Whatever instant a swap meets, the walk reads the files that were in the
// tree or skips them, and never a byte of the outside files gets into the index.
//
// FTINDEX_WALK_RACES sets the number of walks (200 unless set).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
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

int walkRaces() { return trialsFromEnvironment("FTINDEX_WALK_RACES", 200); }

// A process that swaps two names (RENAME_EXCHANGE) over and over until it is ended, at the
// latest with the test's process.
class Swapper {
 public:
  Swapper(const std::string& one, const std::string& other) : pid_(::fork()) {
    if (pid_ != 0) return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (;;) {
      if (::renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) ::_exit(1);
      ::sched_yield();  // lets the walks run between swaps on a busy machine
    }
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

  // Walks take turns: one adds the tree to a new database, the next brings a database that lives
  // through every walk up to date (what changed is read again, what is gone removed).
  Console updated;
  int withSub = 0, withoutSub = 0;
  for (int walk = 0; walk < walkRaces(); ++walk) {
    SCOPED_TRACE("walk " + std::to_string(walk));
    const bool fresh = walk % 2 == 0;
    std::optional<Console> created;
    const Console& console = fresh ? created.emplace() : updated;
    const Outcome added = fresh ? console.tool({"add", base.file("tree")})
                                : console.tool({"add", "--update", "--prune", base.file("tree")});
    // A file or directory the swap took away from its path is left out, which makes the status 1.
    ASSERT_LE(added.status, 1) << added.err;
    ASSERT_EQ(added.status == 1, added.err.find("ftindex-tool add: cannot ") != std::string::npos) << added.err;
    const std::string text = console.file("TEXTFILE");
    ASSERT_EQ(text.find(kOutsideWord), std::string::npos) << added.err;
    if (fresh) ++(text.find(kSubWord) != std::string::npos ? withSub : withoutSub);
    ASSERT_EQ(console.tool({"query", "--keys", kOutsideWord}).out, "");
    const Outcome checked = console.tool({"check", "--deep"});
    ASSERT_EQ(checked.status, 0) << checked.out;
  }
  EXPECT_TRUE(swapper.stop()) << "the swaps stopped on their own";
  // The swaps went on throughout: some new databases got the real subdirectory, some did not.
  EXPECT_GT(withSub, 0);
  EXPECT_GT(withoutSub, 0);
  RecordProperty("walks_with_the_subdirectory", withSub);
  RecordProperty("walks_without_it", withoutSub);
}

}  // namespace
}  // namespace ftindex::testing
