#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "btree/treesearch.h"
#include "db/commands.h"
#include "util/fault.h"
#include "db/database.h"
#include "support/tempdir.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

// Opens (creating) the database in `dir`.
void open(Database& db, const std::string& dir) {
  raiseUnlessOk(setparms(db, dir));
  raiseUnlessOk(dbopen(db, dir));
}

void close(Database& db) { dbclose(db); }

TEST(DbOpen, ACrashWhileCreatingLeavesEachFileWholeOrAbsent) {
  testing::TempDir counted;
  counted.write(PARMSFILE, "64 1.5\n");
  Database db;
  io::fault::countWrites();
  open(db, counted.path());
  const uint64_t writes = io::fault::writes();
  io::fault::disarm();
  close(db);
  ASSERT_EQ(writes, 3u);  // the postings header, the root page and the magic of DOCNAMES

  for (uint64_t n = 1; n <= writes; ++n) {
    testing::TempDir dir;
    dir.write(PARMSFILE, "64 1.5\n");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Database crashing;
      io::fault::failWrite(n, io::fault::Action::Exit);
      open(crashing, dir.path());
      ::_exit(0);
    }
    int status;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == io::fault::kCrashStatus);
    EXPECT_FALSE(dir.exists(POSTINGSFILE) && dir.read(POSTINGSFILE).size() != 400) << "write " << n;
    if (n < 3)
      EXPECT_FALSE(dir.exists(BTREEFILE)) << "write " << n;
    else
      EXPECT_EQ(dir.read(BTREEFILE).size(), 64u) << "write " << n;
    EXPECT_FALSE(dir.exists(DOCNAMESFILE)) << "write " << n;  // its magic is written beside it, then renamed

    // The next run creates what is missing and works.
    Database again;
    open(again, dir.path());
    dir.write("doc", "owls hunt mice\n");
    insertDocument(again, dir.file("doc"));
    EXPECT_NE(treesearch(again.tree, 1, "owls"), KEYNOTFOUND) << "write " << n;
    close(again);
  }
}

TEST(DbOpen, AFailedCreationLeavesNoFileBehind) {
  testing::TempDir dir;
  dir.write(PARMSFILE, "16 1.5\n");  // too small a page for the empty root
  Database db;
  ASSERT_TRUE(setparms(db, dir.path()).ok());
  EXPECT_EQ(testing::fatalOf(dbopen(db, dir.path())).status, -2);
  EXPECT_FALSE(dir.exists(BTREEFILE));
  EXPECT_FALSE(dir.exists(std::string(BTREEFILE) + ".new"));
}

}  // namespace
}  // namespace ftindex
