// Crash at every write: a small collection is inserted, and for every N from 1 to the number of
// writes that takes (the journal's among them), the N-th write fails (as a full disk) or the
// process stops just before it (as a crash). Once the next writer has opened the database, it
// holds exactly the documents whose insertion finished, nothing of the one cut short, and an
// index that check passes without a rebuild, in which every document is found by each of its
// words.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "db/commands.h"
#include "util/dirlock.h"
#include "util/fault.h"
#include "check/check.h"
#include "db/rebuild.h"
#include "db/renames.h"
#include "db/namestore.h"
#include "db/remove.h"
#include "db/database.h"
#include "support/findwords.h"
#include "support/tempdir.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::TempDir;

// Small pages and many shared words: the collection splits leaves, grows the root and moves
// posting lists between size classes, so that every kind of write is among the crash points.
const std::vector<std::string> kCollection = {
    "Owls hunt mice at night; the fox hunts rabbits at dawn.\n",
    "The quick brown fox jumps over the lazy dog.\n",
    "A lazy afternoon: the dog sleeps, the cat watches the mice.\n",
    "Foxes and cats rarely share a burrow with owls or rabbits.\n",
    "Rabbits dig burrows; owls and foxes hunt rabbits, mice and voles.\n",
    "Dawn, dusk and night: the hunting hours of owls, foxes and cats.\n",
};

// The collection's documents and parms in a directory of their own, with the empty database
// already created, so that insertAll and rebuild make only the writes of their own work.
class Collection {
 public:
  Collection() {
    dir_.write(PARMSFILE, "96 1.5\n");
    for (size_t k = 0; k < kCollection.size(); ++k) dir_.write(name(k), kCollection[k]);
    Database db;
    open(db);
    dbclose(db);
  }
  const std::string& dir() const { return dir_.path(); }
  std::string text() const { return dir_.read(TEXTFILE); }
  std::string read(const char* name) const { return dir_.read(name); }
  bool has(const std::string& file) const { return dir_.exists(file); }

  // Inserts the documents, calling `inserted` after each.
  void insertAll(const std::function<void(size_t)>& inserted = {}) const {
    Database db;
    open(db);
    for (size_t k = 0; k < kCollection.size(); ++k) {
      raiseUnlessOk(insertDocument(db, dir_.file(name(k))).status);
      if (inserted) inserted(k);
    }
    dbclose(db);
  }

 private:
  static std::string name(size_t k) { return "doc" + std::to_string(k); }
  void open(Database& db) const {
    raiseUnlessOk(setparms(db, dir()));
    raiseUnlessOk(dbopen(db, dir()));
  }

  TempDir dir_;
};

// True when `failure` is the system's refusal of a write to a full disk.
bool diskFull(const Status& failure) {
  return failure.condition() == Status::Condition::SystemRefused && failure.systemError() == ENOSPC;
}

// Runs `work` with its `n`-th write failing as a full disk does; returns the condition it ends with.
Status failAt(uint64_t n, const std::function<void()>& work) {
  io::fault::failWrite(n, io::fault::Action::Fail);
  const Status failure = testing::expectRaised(work);
  io::fault::disarm();
  EXPECT_TRUE(diskFull(failure)) << failure.toString();
  return failure;
}

// Runs `work` in a child process that stops just before its `n`-th write.
void crashAt(uint64_t n, const std::function<void()>& work) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    io::fault::failWrite(n, io::fault::Action::Exit);
    work();
    ::_exit(0);
  }
  int status;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == io::fault::kCrashStatus);
}

// The writes the insertion makes in all, and after each document.
struct WriteCounts {
  uint64_t total = 0;
  std::vector<uint64_t> afterDocument;
};

WriteCounts countWrites() {
  Collection collection;
  WriteCounts counts;
  io::fault::countWrites();
  collection.insertAll([&](size_t) { counts.afterDocument.push_back(io::fault::writes()); });
  io::fault::disarm();
  counts.total = counts.afterDocument.back();
  return counts;
}

// Checks the database in `dir` (deep); every problem is a line that names something.
uint64_t check(const std::string& dir) {
  Database db;
  EXPECT_TRUE(dbopenReadOnly(db, dir).ok());
  Problems problems([](const std::string& line) { EXPECT_FALSE(line.empty()); });
  return checkDatabase(db, true, problems).problems;
}

// Rebuilds the index in `dir`, compacting it when `compact` says so, as ftindex-tool rebuild does:
// what an interrupted rebuild or change left is completed or undone first.
void rebuild(const std::string& dir, bool compact = false) {
  Database settings;
  raiseUnlessOk(setparms(settings, dir));
  raiseUnlessOk(lockDatabase(settings, dir, io::DirectoryLock::Kind::Exclusive));
  raiseUnlessOk(finishInterruptedRebuild(settings));
  raiseUnlessOk(undoInterruptedChange(settings.lock().directory(), settings.PAGESIZE()));
  raiseUnlessOk(rebuildIndex(settings, {}, {}, {.compact = compact}).status());
}

// TEXTFILE holds, in order, every document that was inserted completely, and nothing else.
void expectExactly(const std::string& text, size_t finished) {
  std::string expected;
  for (size_t k = 0; k < finished; ++k) expected += '\x16' + kCollection[k];
  EXPECT_EQ(text, expected);
}

// How many documents were inserted completely before write `n`.
size_t finishedBefore(const WriteCounts& counts, uint64_t n) {
  size_t finished = 0;
  while (finished < counts.afterDocument.size() && counts.afterDocument[finished] < n) ++finished;
  return finished;
}

// Opens the database in `dir` as a writer does, which undoes a change left unfinished, and closes
// it again.
void reopen(const std::string& dir) {
  Database db;
  raiseUnlessOk(setparms(db, dir));
  raiseUnlessOk(dbopen(db, dir));
  dbclose(db);
}

// What every crash point must leave once the next writer has opened the database: the documents
// whose insertion finished, all of them and nothing more, indexed whole.
void expectAllOrNothing(const Collection& collection, size_t finished) {
  reopen(collection.dir());
  expectExactly(collection.text(), finished);
  EXPECT_EQ(check(collection.dir()), 0u);
  testing::WordsFound found = testing::findEveryWord(collection.dir());
  EXPECT_EQ(found.lost, 0) << found.firstMiss;
  EXPECT_EQ(found.documents, static_cast<int64_t>(finished));
}

TEST(CrashPoints, EveryFailedWriteIsUndone) {
  const WriteCounts counts = countWrites();
  ASSERT_GT(counts.total, 50u);
  RecordProperty("crash_points", static_cast<int>(counts.total));
  for (uint64_t n = 1; n <= counts.total; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(counts.total));
    Collection collection;
    failAt(n, [&] { collection.insertAll(); });
    expectAllOrNothing(collection, finishedBefore(counts, n));
  }
}

TEST(CrashPoints, EveryCrashIsUndoneByTheNextWriter) {
  const WriteCounts counts = countWrites();
  for (uint64_t n = 1; n <= counts.total; ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(counts.total));
    Collection collection;
    crashAt(n, [&] { collection.insertAll(); });
    expectAllOrNothing(collection, finishedBefore(counts, n));
  }
}

// Where document `k` of the collection begins in TEXTFILE.
TEXTPTR offsetOf(size_t k) {
  TEXTPTR offset = 0;
  for (size_t j = 0; j < k; ++j) offset += static_cast<TEXTPTR>(1 + kCollection[j].size());
  return offset;
}

// The texts of the documents of `dir` that are not removed, in their order in TEXTFILE.
std::vector<std::string> liveTexts(const std::string& dir) {
  Database db;
  raiseUnlessOk(dbopenReadOnly(db, dir));
  std::vector<std::string> texts;
  for (const int64_t start : documentStarts(db.text()))
    if (!db.names().isRemoved(static_cast<TEXTPTR>(start)))
      texts.emplace_back(*documentText(db.text(), static_cast<TEXTPTR>(start)));
  return texts;
}

// What is left once the next writer opened a database that a rebuild failed or stopped in: no
// new file of any rebuild, and an index that check passes, in which every live document is found
// by each of its words; `live` the texts of those documents.
void expectWholeAfterRebuild(const Collection& collection, const std::vector<std::string>& live) {
  reopen(collection.dir());
  for (const char* name : kReplaceableFiles) EXPECT_FALSE(collection.has(std::string(name) + kRebuildSuffix)) << name;
  EXPECT_FALSE(collection.has(RENAMESFILE));
  EXPECT_EQ(liveTexts(collection.dir()), live);
  EXPECT_EQ(check(collection.dir()), 0u);
  const testing::WordsFound found = testing::findEveryWord(collection.dir());
  EXPECT_EQ(found.lost + found.back, 0) << found.firstMiss;
}

// Removes document `k` of the collection as a writer does.
void removeFromCollection(const Collection& collection, size_t k) {
  Database db;
  raiseUnlessOk(setparms(db, collection.dir()));
  raiseUnlessOk(dbopen(db, collection.dir()));
  raiseUnlessOk(removeDocument(db, offsetOf(k)));
  dbclose(db);
}

// The collection less its document 1, which a compaction has to take out of TEXTFILE.
std::vector<std::string> collectionLessOne() {
  std::vector<std::string> live = kCollection;
  live.erase(live.begin() + 1);
  return live;
}

// A rebuild, plain or compacting, that fails or stops at any of its own writes, renames and
// syncs leaves the old index in place or the new one whole, never a mixture: a writer after a
// stop among its renames completes them, one after a stop before them removes its new files.
TEST(CrashPoints, AnInterruptedRebuildIsCompletedOrUndoneByTheNextWriter) {
  for (const bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "rebuild --compact" : "rebuild");
    Collection counted;
    counted.insertAll();
    removeFromCollection(counted, 1);
    io::fault::countWrites();
    rebuild(counted.dir(), compact);
    const uint64_t total = io::fault::writes();
    io::fault::disarm();
    RecordProperty(compact ? "compaction_crash_points" : "rebuild_crash_points", static_cast<int>(total));
    for (uint64_t n = 1; n <= total; ++n) {
      SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(total));
      Collection failed, crashed;
      for (const Collection* collection : {&failed, &crashed}) {
        collection->insertAll();
        removeFromCollection(*collection, 1);
      }
      io::fault::failWrite(n, io::fault::Action::Fail);
      const Status failure = statusOf([&] { rebuild(failed.dir(), compact); });
      io::fault::disarm();
      // A failed sync of the directory is no failure: its renames are as durable as the file
      // system makes them.
      EXPECT_TRUE(failure.ok() || diskFull(failure)) << failure.toString();
      crashAt(n, [&] { rebuild(crashed.dir(), compact); });
      for (const Collection* collection : {&failed, &crashed}) expectWholeAfterRebuild(*collection, collectionLessOne());
    }
  }
}

// Leftovers of a compaction stopped before its renames, then further documents, then a plain
// rebuild stopped at each of its writes, renames and syncs: the next writer never puts the
// compaction's stale copies of TEXTFILE and DOCNAMES in place, and nothing is lost.
TEST(CrashPoints, TwoStoppedRebuildsWithChangesBetweenLoseNothing) {
  auto stoppedTwice = [](const Collection& collection, uint64_t n) {
    collection.insertAll();
    removeFromCollection(collection, 1);
    crashAt(40, [&] { rebuild(collection.dir(), true); });
    ASSERT_TRUE(collection.has(std::string(TEXTFILE) + kRebuildSuffix));
    Database db;
    raiseUnlessOk(setparms(db, collection.dir()));
    raiseUnlessOk(dbopen(db, collection.dir()));
    raiseUnlessOk(insertDocument(db, collection.dir() + "/doc1").status);
    dbclose(db);
    if (n > 0) crashAt(n, [&] { rebuild(collection.dir()); });
  };
  std::vector<std::string> live = collectionLessOne();
  live.push_back(kCollection[1]);
  Collection counted;
  stoppedTwice(counted, 0);
  io::fault::countWrites();
  rebuild(counted.dir());
  const uint64_t total = io::fault::writes();
  io::fault::disarm();
  for (uint64_t n = 1; n <= total; ++n) {
    SCOPED_TRACE("second rebuild stopped at write " + std::to_string(n) + " of " + std::to_string(total));
    Collection collection;
    stoppedTwice(collection, n);
    expectWholeAfterRebuild(collection, live);
  }
}

// The changes that take documents back, each one transaction: a removal, and a replacement of a
// document by a file of other words.
struct TakingBack {
  const char* what;
  std::function<Status(Database&, const Collection&)> change;
};
const TakingBack kTakingBack[] = {
    {"a removal", [](Database& db, const Collection&) { return removeDocument(db, offsetOf(2)); }},
    {"a replacement",
     [](Database& db, const Collection& collection) {
       const std::string doc5 = collection.dir() + "/doc5";
       return replaceDocument(db, offsetOf(1), *io::File::open(doc5, io::File::Mode::ReadOnly), doc5).status;
     }},
};

// Runs `change` on the collection's database, opened as a writer opens it.
Status changeCollection(const Collection& collection, const TakingBack& change) {
  Database db;
  raiseUnlessOk(setparms(db, collection.dir()));
  if (Status opened = dbopen(db, collection.dir()); !opened.ok()) return opened;  // the journal's header failed
  Status status = change.change(db, collection);
  if (status.ok()) dbclose(db);
  return status;
}

std::vector<std::string> filesOf(const Collection& collection) {
  std::vector<std::string> bytes;
  for (const char* name : {BTREEFILE, POSTINGSFILE, TEXTFILE, DOCNAMESFILE})
    bytes.push_back(collection.read(name));
  return bytes;
}

// A removal or a replacement that fails at any of its writes leaves every file byte for byte as
// before it; one that stops there is undone by the next writer just so.
TEST(CrashPoints, ARemovalOrReplacementIsWholeOrUndoneAtEveryWrite) {
  for (const TakingBack& change : kTakingBack) {
    SCOPED_TRACE(change.what);
    Collection counted;
    counted.insertAll();
    io::fault::countWrites();
    raiseUnlessOk(changeCollection(counted, change));
    const uint64_t total = io::fault::writes();
    io::fault::disarm();
    ASSERT_GT(total, 5u);
    for (uint64_t n = 1; n <= total; ++n) {
      SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(total));
      Collection failed, crashed;
      failed.insertAll();
      crashed.insertAll();
      const std::vector<std::string> failedBefore = filesOf(failed), crashedBefore = filesOf(crashed);
      io::fault::failWrite(n, io::fault::Action::Fail);
      const Status status = changeCollection(failed, change);
      io::fault::disarm();
      EXPECT_FALSE(status.ok());
      EXPECT_TRUE(filesOf(failed) == failedBefore);
      crashAt(n, [&] { changeCollection(crashed, change); });
      reopen(crashed.dir());
      EXPECT_TRUE(filesOf(crashed) == crashedBefore);
      EXPECT_EQ(check(crashed.dir()), 0u);
    }
    EXPECT_EQ(check(counted.dir()), 0u);
  }
}

// A database of many documents that share three words, so that their posting lists hold
// thousands of entries: taking an early document out of them moves most of each list down.
class LongLists {
 public:
  static constexpr int kDocuments = 12'000;

  LongLists() {
    dir_.write(PARMSFILE, "256 1.5\n");
    Database db;
    raiseUnlessOk(setparms(db, dir_.path()));
    raiseUnlessOk(dbopen(db, dir_.path()));
    for (int k = 0; k < kDocuments; ++k)
      raiseUnlessOk(insertText(db, "alpha beta gamma word" + std::to_string(k % 97) + " doc" + std::to_string(k),
                               "doc" + std::to_string(k)).status);
    dbclose(db);
    for (const char* name : kFiles) before_.push_back(dir_.read(name));
  }

  // A fresh copy of the database, as it was before any change.
  std::unique_ptr<TempDir> copy() const {
    auto copied = std::make_unique<TempDir>();
    copied->write(PARMSFILE, "256 1.5\n");
    for (size_t i = 0; i < std::size(kFiles); ++i) copied->write(kFiles[i], before_[i]);
    return copied;
  }
  const std::vector<std::string>& before() const { return before_; }
  static std::vector<std::string> filesOf(const TempDir& dir) {
    std::vector<std::string> bytes;
    for (const char* name : kFiles) bytes.push_back(dir.read(name));
    return bytes;
  }

  // Where document `k` begins: each is a TAG and its text.
  static TEXTPTR offsetOf(int k) {
    TEXTPTR offset = 0;
    for (int j = 0; j < k; ++j)
      offset += static_cast<TEXTPTR>(1 + std::string("alpha beta gamma word" + std::to_string(j % 97) + " doc" +
                                                     std::to_string(j))
                                             .size());
    return offset;
  }

 private:
  static constexpr const char* kFiles[] = {BTREEFILE, POSTINGSFILE, TEXTFILE, DOCNAMESFILE};
  TempDir dir_;
  std::vector<std::string> before_;
};

// A removal and a replacement of an early document of long posting lists, failed and stopped at
// every instant the fault hook has (before and after each record of the journal, between a
// record and its store, in the middle of each move): whatever the stop left of a move, the files
// are afterwards byte for byte as before.
TEST(CrashPoints, ARemovalFromLongListsIsWholeOrUndoneAtEveryStore) {
  const LongLists lists;
  const TEXTPTR early = LongLists::offsetOf(3);
  TempDir inputs;
  inputs.write("doc3", "alpha beta delta\n");
  const std::string replacement = inputs.file("doc3");
  const std::vector<std::pair<const char*, std::function<Status(Database&)>>> changes = {
      {"a removal", [&](Database& db) { return removeDocument(db, early); }},
      {"a replacement",
       [&](Database& db) {
         return replaceDocument(db, early, *io::File::open(replacement, io::File::Mode::ReadOnly), replacement).status;
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    auto run = [&](const TempDir& dir) {
      Database db;
      raiseUnlessOk(setparms(db, dir.path()));
      if (Status opened = dbopen(db, dir.path()); !opened.ok()) return opened;
      Status status = change(db);
      if (status.ok()) dbclose(db);
      return status;
    };
    std::unique_ptr<TempDir> counted = lists.copy();
    io::fault::countWrites();
    raiseUnlessOk(run(*counted));
    const uint64_t total = io::fault::writes();
    io::fault::disarm();
    ASSERT_GT(total, 20u);
    RecordProperty(std::string(what) == "a removal" ? "removal_crash_points" : "replacement_crash_points",
                   static_cast<int>(total));
    for (uint64_t n = 1; n <= total; ++n) {
      SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(total));
      const std::unique_ptr<TempDir> failed = lists.copy(), crashed = lists.copy();
      io::fault::failWrite(n, io::fault::Action::Fail);
      const Status status = run(*failed);
      io::fault::disarm();
      EXPECT_FALSE(status.ok());
      ASSERT_TRUE(LongLists::filesOf(*failed) == lists.before());
      crashAt(n, [&] { run(*crashed); });
      reopen(crashed->path());
      ASSERT_TRUE(LongLists::filesOf(*crashed) == lists.before());
    }
    EXPECT_EQ(check(counted->path()), 0u);
  }
}

// After removals, a rebuild leaves the removed documents out of the index, and a compacting one
// out of TEXTFILE and DOCNAMES too, the documents after them moved with their records.
TEST(Rebuild, PassesOverRemovedDocumentsAndCompactsThemAway) {
  Collection collection;
  collection.insertAll();
  for (size_t k : {3, 1}) {
    Database db;
    raiseUnlessOk(setparms(db, collection.dir()));
    raiseUnlessOk(dbopen(db, collection.dir()));
    raiseUnlessOk(removeDocument(db, offsetOf(k)));
    dbclose(db);
  }
  rebuild(collection.dir());
  EXPECT_EQ(check(collection.dir()), 0u);
  Database settings;
  raiseUnlessOk(setparms(settings, collection.dir()));
  raiseUnlessOk(lockDatabase(settings, collection.dir(), io::DirectoryLock::Kind::Exclusive));
  raiseUnlessOk(rebuildIndex(settings, {}, {}, {.compact = true}).status());
  dbclose(settings);
  std::string kept;
  for (size_t k : {0, 2, 4, 5}) kept += '\x16' + kCollection[k];
  EXPECT_EQ(collection.text(), kept);
  EXPECT_EQ(check(collection.dir()), 0u);
  Database db;
  ASSERT_TRUE(dbopenReadOnly(db, collection.dir()).ok());
  std::vector<std::string> names;
  for (const DocumentRecord& record : DocumentNames(db.names()).liveDocuments())
    names.push_back(record.name.substr(record.name.rfind('/') + 1) + "@" + std::to_string(record.document));
  const std::vector<std::string> expected = {"doc0@0", "doc2@" + std::to_string(1 + kCollection[0].size()),
                                             "doc4@" + std::to_string(2 + kCollection[0].size() + kCollection[2].size()),
                                             "doc5@" + std::to_string(3 + kCollection[0].size() + kCollection[2].size() +
                                                                      kCollection[4].size())};
  EXPECT_EQ(names, expected);
  testing::WordsFound found = testing::findEveryWord(collection.dir());
  EXPECT_EQ(found.lost, 0) << found.firstMiss;
}

// A rebuild stopped after it recorded its renames: readers refuse the database, and the next
// writer puts the new files in place, after which nothing of the rebuild is left.
TEST(CrashPoints, ARebuildStoppedAmongItsRenamesIsFinishedByTheNextWriter) {
  Collection collection;
  collection.insertAll();
  Database settings;
  raiseUnlessOk(setparms(settings, collection.dir()));
  raiseUnlessOk(lockDatabase(settings, collection.dir(), io::DirectoryLock::Kind::Exclusive));
  io::fault::countWrites();
  raiseUnlessOk(rebuildIndex(settings, {}).status());
  const uint64_t total = io::fault::writes();
  io::fault::disarm();
  dbclose(settings);
  // The last writes are the renames and the syncs of the directory: stop at the first rename of
  // a new file, after RENAMES is in place.
  crashAt(total - 3, [&] { rebuild(collection.dir()); });
  ASSERT_TRUE(collection.has(RENAMESFILE));
  {
    Database db;
    EXPECT_EQ(dbopenReadOnly(db, collection.dir()),
              Status::refused(Status::Condition::WriterMustFinish, {.file = io::directoryName(collection.dir())}));
  }
  expectWholeAfterRebuild(collection, kCollection);
}

}  // namespace
}  // namespace ftindex
