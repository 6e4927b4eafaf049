// The journal puts files back as a unit found them: after random changes of every kind a unit
// can make (stores in place, appends, cuts and regrowth, writes at an offset, moves down over a
// gap), undoing it in the
// process, or by another journal over the files a killed process left, gives back every byte.
#include "db/journal.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "support/tempdir.h"
#include "util/fault.h"

namespace ftindex {
namespace {

using testing::TempDir;
using Access = io::MappedFile::Access;

const char* const kNames[Journal::kFiles] = {"tree", "postings", "text", "names"};

// Four files as a database has them: two changed by stores, two by writes.
struct Files {
  explicit Files(const TempDir& dir) {
    for (int i = 0; i < Journal::kFiles; ++i) {
      std::optional<io::File> f = io::File::open(dir.file(kNames[i]), io::File::Mode::Update);
      if (!f) f = io::File::open(dir.file(kNames[i]), io::File::Mode::Create);
      files[i] = std::make_unique<io::MappedFile>(std::move(*f), i < 2 ? Access::Store : Access::Write);
    }
  }
  Journal::Files pointers() const { return {files[0].get(), files[1].get(), files[2].get(), files[3].get()}; }
  std::unique_ptr<io::MappedFile> files[Journal::kFiles];
};

std::vector<std::string> contents(const TempDir& dir) {
  std::vector<std::string> bytes;
  for (const char* name : kNames) bytes.push_back(dir.read(name));
  return bytes;
}

// Makes `count` random changes to `files`, within and past what they hold.
void changeAtRandom(Files& files, std::mt19937& random, int count) {
  for (int k = 0; k < count; ++k) {
    io::MappedFile& file = *files.files[random() % Journal::kFiles];
    const int64_t size = file.size();
    const int64_t offset = static_cast<int64_t>(random() % static_cast<uint32_t>(size + 300));
    const std::string bytes(1 + random() % 200, static_cast<char>('a' + random() % 26));
    switch (random() % 5) {
      case 0: file.truncate(offset); break;  // a cut, or growth with zeros
      case 1: file.writeAt(size, bytes.data(), bytes.size()); break;  // an append
      case 2:  // a move down over a gap, as a posting list closes one
        if (file.storesInPlace() && offset + 2 < size) {
          const size_t gap = 1 + random() % static_cast<uint32_t>(size - offset - 1);
          file.moveDown(offset, gap, static_cast<size_t>(random() % static_cast<uint32_t>(size - offset - gap + 1)));
        }
        break;
      default: file.writeAt(offset, bytes.data(), bytes.size()); break;  // in place, maybe past the end
    }
  }
}

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(7);
    for (const char* name : kNames) {
      std::string bytes(random() % 3000, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      dir_.write(name, bytes);
    }
  }
  TempDir dir_;
};

TEST_F(JournalTest, AnUndoneUnitGivesBackEveryByte) {
  for (uint32_t seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<std::string> before = contents(dir_);
    Files files(dir_);
    Journal journal;
    ASSERT_TRUE(journal.open(dir_.file(JOURNALFILE)).ok());
    journal.keep(files.pointers());
    std::mt19937 random(seed);
    journal.begin();
    changeAtRandom(files, random, 1 + seed % 40);
    EXPECT_TRUE(journal.hot() || contents(dir_) == before);  // hot once anything changed
    journal.rollback();
    EXPECT_FALSE(journal.hot());
    EXPECT_EQ(contents(dir_), before);
    journal.close();
    EXPECT_FALSE(dir_.exists(JOURNALFILE));
  }
}

TEST_F(JournalTest, ACommittedUnitKeepsItsChangesAndClearsTheJournal) {
  Files files(dir_);
  Journal journal;
  ASSERT_TRUE(journal.open(dir_.file(JOURNALFILE)).ok());
  journal.keep(files.pointers());
  std::mt19937 random(3);
  for (int unit = 0; unit < 5; ++unit) {
    journal.begin();
    changeAtRandom(files, random, 20);
    journal.commit();
    EXPECT_FALSE(journal.hot());
    const std::vector<std::string> after = contents(dir_);
    journal.begin();  // a unit that changes nothing writes nothing and undoes nothing
    journal.rollback();
    EXPECT_EQ(contents(dir_), after);
  }
}

// A process killed within a unit leaves the files and a hot journal; the next one to open them
// undoes the unit before anything else.
TEST_F(JournalTest, TheNextJournalUndoesAUnitAKilledProcessLeft) {
  for (uint32_t seed = 0; seed < 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<std::string> before = contents(dir_);
    {
      Files files(dir_);
      Journal journal;
      ASSERT_TRUE(journal.open(dir_.file(JOURNALFILE)).ok());
      journal.keep(files.pointers());
      std::mt19937 random(seed);
      journal.begin();
      changeAtRandom(files, random, 1 + seed % 40);
      // Killed here: no commit, no rollback, no close; the files are left as they are.
    }
    ASSERT_TRUE(Journal::isHot(dir_.file(JOURNALFILE)));
    Files files(dir_);
    Journal next;
    ASSERT_TRUE(next.open(dir_.file(JOURNALFILE)).ok());
    next.keep(files.pointers());
    ASSERT_TRUE(next.hot());
    ASSERT_TRUE(next.undoInterrupted().ok());
    EXPECT_EQ(contents(dir_), before);
    EXPECT_FALSE(next.hot());
    next.close();
  }
}

TEST_F(JournalTest, ADamagedJournalIsReportedAndNothingIsWritten) {
  {
    Files files(dir_);
    Journal journal;
    ASSERT_TRUE(journal.open(dir_.file(JOURNALFILE)).ok());
    journal.keep(files.pointers());
    std::mt19937 random(1);
    journal.begin();
    changeAtRandom(files, random, 10);
  }
  const std::string hot = dir_.read(JOURNALFILE);
  const std::vector<std::string> left = contents(dir_);
  struct Damage {
    const char* what;
    size_t at;
    char byte;
  };
  for (const Damage& damage : {Damage{"a size", 20, '\x7f'}, Damage{"the record count", 10, '\x7f'},
                               Damage{"a record's file", 64, '\x09'}, Damage{"a record's length", 73, '\x7f'}}) {
    SCOPED_TRACE(damage.what);
    std::string damaged = hot;
    damaged[damage.at] = damage.byte;
    dir_.write(JOURNALFILE, damaged);
    Files files(dir_);
    Journal next;
    ASSERT_TRUE(next.open(dir_.file(JOURNALFILE)).ok());
    next.keep(files.pointers());
    const Status undone = next.undoInterrupted();
    EXPECT_EQ(undone.code(), Status::Code::Corrupted) << undone.message();
    EXPECT_EQ(contents(dir_), left);
  }
}

// Bytes that a move carried away are kept anew when they change after it: undone, the later
// change goes first, then the move, then what came before it.
TEST_F(JournalTest, AChangeAfterAMoveIsUndoneBeforeTheMove) {
  const std::vector<std::string> before = contents(dir_);
  Files files(dir_);
  Journal journal;
  ASSERT_TRUE(journal.open(dir_.file(JOURNALFILE)).ok());
  journal.keep(files.pointers());
  io::MappedFile& postings = *files.files[1];
  ASSERT_GT(postings.size(), 500);
  journal.begin();
  postings.writeAt(100, "0123456789", 10);
  postings.moveDown(64, 64, 300);
  postings.writeAt(100, "abcdefghij", 10);
  journal.rollback();
  EXPECT_EQ(contents(dir_), before);
}

// Undoing is not stopped by the fault that stopped the unit.
TEST_F(JournalTest, AFailedWriteIsUndoneDespiteTheFaultHook) {
  const std::vector<std::string> before = contents(dir_);
  Files files(dir_);
  Journal journal;
  ASSERT_TRUE(journal.open(dir_.file(JOURNALFILE)).ok());
  journal.keep(files.pointers());
  std::mt19937 random(11);
  journal.begin();
  io::fault::failWrite(25, io::fault::Action::Fail);
  EXPECT_THROW(changeAtRandom(files, random, 40), StatusError);
  journal.rollback();
  io::fault::disarm();
  EXPECT_EQ(contents(dir_), before);
}

}  // namespace
}  // namespace ftindex
