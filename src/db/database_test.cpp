#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "btree/treesearch.h"
#include "db/commands.h"
#include "db/remove.h"
#include "util/fault.h"
#include "db/database.h"
#include "support/ordinaryuser.h"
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

using Condition = Status::Condition;

// A notice as a line that names its kind and its file.
std::string noticeLine(const Notice& notice) {
  return "notice " + std::to_string(static_cast<int>(notice.kind)) + " " + notice.file + "\n";
}

TEST(DbOpen, ACrashWhileCreatingLeavesEachFileWholeOrAbsent) {
  testing::TempDir counted;
  counted.write(PARMSFILE, "64 1.5\n");
  Database db;
  io::fault::countWrites();
  open(db, counted.path());
  const uint64_t writes = io::fault::writes();
  io::fault::disarm();
  close(db);
  // The postings header and the root page, each a store that passes the hook before and after
  // it is told to the journal and then the rename of the file made under another name; the magic
  // of DOCNAMES, written, synced and renamed; the journal's header.
  ASSERT_EQ(writes, 10u);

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
    EXPECT_FALSE(dir.exists(BTREEFILE) && dir.read(BTREEFILE).size() != 64u) << "write " << n;
    EXPECT_FALSE(dir.exists(DOCNAMESFILE) && dir.read(DOCNAMESFILE) != kDocRecordsMagic) << "write " << n;
    EXPECT_EQ(dir.exists(BTREEFILE), n > 6) << "write " << n;

    // The next run creates what is missing and works.
    Database again;
    open(again, dir.path());
    dir.write("doc", "owls hunt mice\n");
    insertDocument(again, dir.file("doc"));
    EXPECT_NE(treesearch(again.tree(), 1, "owls"), KEYNOTFOUND) << "write " << n;
    close(again);
  }
}

TEST(DbOpen, AFailedCreationLeavesNoFileBehind) {
  testing::TempDir dir;
  dir.write(PARMSFILE, "64 1.5\n");
  Database db;
  ASSERT_TRUE(setparms(db, dir.path()).ok());
  io::fault::failWrite(4, io::fault::Action::Fail);  // the root page's (see the test above)
  const Status failed = dbopen(db, dir.path());
  io::fault::disarm();
  EXPECT_EQ(failed, Status::systemRefused(Status::Action::Write, dir.file(std::string(BTREEFILE) + ".new"), ENOSPC));
  EXPECT_FALSE(dir.exists(BTREEFILE));
  EXPECT_FALSE(dir.exists(std::string(BTREEFILE) + ".new"));
}

// What `f` returns when run by an ordinary user, in a child process (support/ordinaryuser.h).
std::string asOrdinaryUser(const std::function<std::string()>& f) {
  int ends[2];
  if (::pipe(ends) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    const std::string said = testing::becomeOrdinaryUser() ? f() : "could not become an ordinary user";
    ::_exit(::write(ends[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  ::close(ends[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
  ::close(ends[0]);
  ::waitpid(child, nullptr, 0);
  return said;
}

// Whoever opens a database whose B-TREE_FILE it can't write (the console, an ftindex::Index) may
// read it, and every change is refused with nothing written, JOURNAL included; a program that is
// there to change the database is refused it whole.
TEST(DbOpen, AFileThatCanNotBeWrittenOpensTheDatabaseReadOnly) {
  testing::TestDb t;
  insertDocument(t.db(), t.document("a", "owls hunt"));
  dbclose(t.db());
  testing::handToOrdinaryUser(t.dir().path());
  ASSERT_EQ(::chmod(t.dir().file(BTREEFILE).c_str(), 0444), 0);
  const std::string tree = t.file(BTREEFILE), text = t.file(TEXTFILE), names = t.file(DOCNAMESFILE);
  const std::string dir = t.dir().path();
  // What the child met, a line each: the notices of the opening, then each result, a condition as
  // Status::toString names it with its facts.
  const std::string said = asOrdinaryUser([&] {
    std::string said;
    Database db;
    Status opened = setparms(db, dir);
    if (opened.ok()) opened = dbopen(db, dir, [&](const Notice& notice) { said += noticeLine(notice); });
    if (!opened.ok()) return "not opened: " + opened.toString();
    said += std::string(firstReadOnly(db)) + "\n";
    said += treesearch(db.tree(), 1, "owls") != KEYNOTFOUND ? "owls found\n" : "owls not found\n";
    said += insertText(db, "voles", "v").status.toString() + "\n";
    said += removeDocument(db, 0).toString() + "\n";
    said += changeWhole(db, [] {}).toString() + "\n";
    said += ::access((dir + "/" + JOURNALFILE).c_str(), F_OK) == 0 ? "JOURNAL made\n" : "no JOURNAL\n";
    dbclose(db);
    Database writer;
    raiseUnlessOk(setparms(writer, dir));
    return said + dbopen(writer, dir, {}, {}, Unwritable::Refuse).toString() + "\n";
  });
  const Status readOnly = Status::refused(Condition::OpenReadOnly, {.file = BTREEFILE});
  const Status met[] = {
      Status::refused(Condition::NotInserted, {.name = "v"}).because(readOnly),
      Status::refused(Condition::NotRecorded, {.name = "the removal"}).because(readOnly),
      Status::refused(Condition::NothingChanged).because(readOnly),
  };
  const Status refusedToWriter =
      Status::refused(Condition::CannotChange, {.file = dir + "/B-TREE_FILE", .systemError = EACCES});
  EXPECT_EQ(said, noticeLine({Notice::Kind::OpenedToRead, BTREEFILE}) + "B-TREE_FILE\n" + "owls found\n" +
                      met[0].toString() + "\n" + met[1].toString() + "\n" + met[2].toString() + "\n" +
                      "no JOURNAL\n" + refusedToWriter.toString() + "\n");
  EXPECT_EQ(t.file(BTREEFILE), tree);
  EXPECT_EQ(t.file(TEXTFILE), text);
  EXPECT_EQ(t.file(DOCNAMESFILE), names);
}

}  // namespace
}  // namespace ftindex
