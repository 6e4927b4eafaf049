// The journal puts files back as a transaction found them: after random changes of every kind a
// transaction can make (stores in place, appends, cuts and regrowth, writes at an offset, moves
// down over a gap), undoing it in the process, or by another journal over the files a killed
// process left, gives back every byte; a process stopped at any store of a transaction leaves a
// journal that does so too; and a hot journal damaged in any way is either refused, with no file
// changed, or undoes the transaction exactly.
#include "db/journal.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "support/tempdir.h"
#include "util/directory.h"
#include "util/crc32c.h"
#include "util/fault.h"
#include "util/le.h"
#include "util/types.h"

namespace ftindex {
namespace {

using testing::TempDir;
using Access = io::MappedFile::Access;

const char* const kNames[Journal::kFiles] = {"tree", "postings", "text", "names"};
constexpr journal::Floors kNoFloors{0, 0, 0, 0};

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

// The directory `dir` held open, as a database's lock holds it.
io::Directory directoryOf(const TempDir& dir) { return *io::Directory::open(dir.path()); }

std::vector<std::string> contents(const TempDir& dir) {
  std::vector<std::string> bytes;
  for (const char* name : kNames) bytes.push_back(dir.read(name));
  return bytes;
}

// Makes `count` random changes to `files` as a transaction can make them: the stored files (the
// tree and the postings) anywhere, within and past what they hold; TEXTFILE gets one document at
// its end, which a failed copy may cut off again; DOCNAMES gets records at its end.
void changeAtRandom(Files& files, std::mt19937& random, int count) {
  bool documentAppended = false;
  for (int k = 0; k < count; ++k) {
    const int index = static_cast<int>(random() % Journal::kFiles);
    io::MappedFile& file = *files.files[index];
    const int64_t size = file.size();
    const std::string bytes(1 + random() % 200, static_cast<char>('a' + random() % 26));
    if (index == journal::kText) {
      if (documentAppended) continue;
      const std::string document = static_cast<char>(TAG) + bytes;
      file.writeAt(size, document.data(), document.size());
      if (random() % 4 == 0) file.truncate(size);
      documentAppended = true;
      continue;
    }
    if (index == journal::kNames) {
      file.writeAt(size, bytes.data(), std::min<size_t>(bytes.size(), 64));
      continue;
    }
    const int64_t offset = static_cast<int64_t>(random() % static_cast<uint32_t>(size + 300));
    switch (random() % 5) {
      case 0: file.truncate(offset); break;  // a cut, or growth with zeros
      case 1: file.writeAt(size, bytes.data(), bytes.size()); break;  // an append
      case 2:  // a move down over a gap, as a posting list closes one
        if (offset + 2 < size) {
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
      for (char& c : bytes) c = static_cast<char>('a' + random() % 26);
      dir_.write(name, bytes);
    }
  }

  // Begins a transaction of `journal` over `files` and makes `count` random changes from `seed` in
  // it.
  void changeInTransaction(Files& files, Journal& journal, uint32_t seed, int count) {
    ASSERT_TRUE(journal.open(directoryOf(dir_)).ok());
    journal.keep(files.pointers());
    std::mt19937 random(seed);
    journal.begin();
    changeAtRandom(files, random, count);
  }

  // Runs one transaction of `count` random changes from `seed` over the files, and leaves it as a
  // killed process would: no commit, no rollback, no close.
  void leaveTransactionHot(uint32_t seed, int count) {
    Files files(dir_);
    Journal journal;
    changeInTransaction(files, journal, seed, count);
  }

  // What a journal opened over the files as they are now does with the one at JOURNALFILE.
  Status undoWithNextJournal() {
    Files files(dir_);
    Journal next;
    EXPECT_TRUE(next.open(directoryOf(dir_)).ok());
    next.keep(files.pointers());
    if (!next.hot()) return Status();
    Status undone = next.undoInterrupted(kNoFloors);
    EXPECT_EQ(next.hot(), !undone.ok());
    return undone;
  }

  TempDir dir_;
};

TEST_F(JournalTest, AnUndoneTransactionGivesBackEveryByte) {
  for (uint32_t seed = 0; seed < 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<std::string> before = contents(dir_);
    Files files(dir_);
    Journal journal;
    changeInTransaction(files, journal, seed, 1 + seed % 40);
    EXPECT_TRUE(journal.hot() || contents(dir_) == before);  // hot once anything changed
    journal.rollback();
    EXPECT_FALSE(journal.hot());
    EXPECT_EQ(contents(dir_), before);
    journal.close();
    EXPECT_FALSE(dir_.exists(JOURNALFILE));
  }
}

TEST_F(JournalTest, ACommittedTransactionKeepsItsChangesAndClearsTheJournal) {
  Files files(dir_);
  Journal journal;
  ASSERT_TRUE(journal.open(directoryOf(dir_)).ok());
  journal.keep(files.pointers());
  std::mt19937 random(3);
  for (int transaction = 0; transaction < 5; ++transaction) {
    journal.begin();
    changeAtRandom(files, random, 20);
    journal.commit();
    EXPECT_FALSE(journal.hot());
    const std::vector<std::string> after = contents(dir_);
    journal.begin();  // a transaction that changes nothing writes nothing and undoes nothing
    journal.rollback();
    EXPECT_EQ(contents(dir_), after);
  }
}

// A process killed within a transaction leaves the files and a hot journal; the next one to open
// them undoes the transaction before anything else.
TEST_F(JournalTest, TheNextJournalUndoesATransactionAKilledProcessLeft) {
  for (uint32_t seed = 0; seed < 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<std::string> before = contents(dir_);
    leaveTransactionHot(seed, 1 + seed % 40);
    ASSERT_EQ(Journal::stateAt(directoryOf(dir_)), journal::State::Hot);
    ASSERT_TRUE(undoWithNextJournal().ok());
    EXPECT_EQ(contents(dir_), before);
  }
}

// A stop at every instant a transaction passes the fault hook: before and after each record of the
// journal, between a record and its change, in the middle of a move. Whatever the stop left of
// the change (none, half of a move, all), the next journal gives back every byte.
TEST_F(JournalTest, AStopAtEveryStoreOfATransactionIsUndoneExactly) {
  for (uint32_t seed : {5u, 9u, 12u}) {
    const std::vector<std::string> before = contents(dir_);
    // Once, so that every run below finds the journal grown as far as the transaction takes it.
    leaveTransactionHot(seed, 30);
    ASSERT_TRUE(undoWithNextJournal().ok());
    io::fault::countWrites();
    leaveTransactionHot(seed, 30);
    const uint64_t stores = io::fault::writes();
    io::fault::disarm();
    ASSERT_TRUE(undoWithNextJournal().ok());
    ASSERT_EQ(contents(dir_), before);
    for (uint64_t n = 1; n <= stores; ++n) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", stopped at store " + std::to_string(n));
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        io::fault::failWrite(n, io::fault::Action::Exit);
        leaveTransactionHot(seed, 30);
        ::_exit(0);
      }
      int status;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == io::fault::kCrashStatus) << status;
      ASSERT_TRUE(undoWithNextJournal().ok());
      ASSERT_EQ(contents(dir_), before);
    }
  }
}

// Bytes that a move carried away are kept before the move, and a change after it keeps nothing
// more: undone, every byte is as the transaction found it.
TEST_F(JournalTest, AChangeAfterAMoveIsUndoneWithTheMove) {
  const std::vector<std::string> before = contents(dir_);
  Files files(dir_);
  Journal journal;
  ASSERT_TRUE(journal.open(directoryOf(dir_)).ok());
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

// Undoing is not stopped by the fault that stopped the transaction.
TEST_F(JournalTest, AFailedWriteIsUndoneDespiteTheFaultHook) {
  const std::vector<std::string> before = contents(dir_);
  Files files(dir_);
  Journal journal;
  ASSERT_TRUE(journal.open(directoryOf(dir_)).ok());
  journal.keep(files.pointers());
  std::mt19937 random(11);
  journal.begin();
  io::fault::failWrite(25, io::fault::Action::Fail);
  EXPECT_THROW(changeAtRandom(files, random, 40), StatusError);
  journal.rollback();
  io::fault::disarm();
  EXPECT_EQ(contents(dir_), before);
}

// The bytes of the journal that mean something: its header and its counted records.
std::string usedPart(const std::string& journal) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(journal.data());
  int64_t end = journal::kHeaderSize;
  for (int32_t k = io::get32(bytes + journal::kCountAt); k > 0; --k)
    end += journal::recordSize(static_cast<size_t>(io::get32(bytes + end + 12)));
  return journal.substr(0, static_cast<size_t>(end));
}

// A hot journal changed in any way: each bit flipped in turn, zeroed, cut at every length, taken
// from other files, its sizes made 0 or the largest a file may be with its checksum made right.
// Each is refused as damaged with every file as the kill left it, or (a cut after the last record)
// undoes the transaction exactly: no file is ever made anything else. Every change is judged by the
// checks a journal passes before it writes anything; those that pass, and one of each kind that
// does not, are undone over the files themselves.
TEST_F(JournalTest, EveryDamageOfAHotJournalIsRefusedOrUndoneExactly) {
  const std::vector<std::string> before = contents(dir_);
  leaveTransactionHot(4, 6);
  const std::string hot = usedPart(dir_.read(JOURNALFILE));
  const std::vector<std::string> left = contents(dir_);
  ASSERT_NE(left, before);
  journal::FileStates now;
  {
    const Files files(dir_);
    for (int i = 0; i < Journal::kFiles; ++i) now[i] = {true, files.files[i]->id(), files.files[i]->size()};
  }
  const std::array<std::string_view, Journal::kFiles> bytes{left[0], left[1], left[2], left[3]};
  auto passesChecks = [&](const std::string& journal) {
    if (journal::stateOf(std::string_view(journal).substr(0, journal::kHeaderSize)) != journal::State::Hot) return false;
    const Result<journal::Undo> undo = journal::readUndo(journal, now);
    return undo.ok() && journal::checkSizes(*undo, now, bytes, kNoFloors).ok();
  };
  auto undoOverFiles = [&](const std::string& journal) {
    for (int i = 0; i < Journal::kFiles; ++i) dir_.write(kNames[i], left[i]);
    dir_.write(JOURNALFILE, journal);
    const bool hotNow = Journal::stateAt(directoryOf(dir_)) == journal::State::Hot;
    const Status outcome = undoWithNextJournal();
    EXPECT_EQ(outcome.code(), passesChecks(journal) || !hotNow ? Status::Code::Ok : Status::Code::Corrupted)
        << outcome.toString();
    EXPECT_EQ(contents(dir_), passesChecks(journal) ? before : left);
  };
  int passed = 0;
  auto trial = [&](const std::string& journal, bool mustFail) {
    if (!passesChecks(journal)) return;
    EXPECT_FALSE(mustFail);
    undoOverFiles(journal);
    ++passed;
  };
  for (size_t bit = 0; bit < 8 * hot.size(); ++bit) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    std::string flipped = hot;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    trial(flipped, true);
  }
  for (size_t length = 0; length < hot.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    trial(hot.substr(0, length), true);
  }
  trial(hot + std::string(4096, '\0'), false);  // as the journal's growth leaves it
  const std::string zeroed(hot.size(), '\0');
  trial(zeroed, true);
  std::vector<std::string> crafted;
  for (const uint64_t size : {uint64_t{0}, uint64_t(io::kMaxFileBytes)}) {
    std::string journal = hot;
    unsigned char* header = reinterpret_cast<unsigned char*>(journal.data());
    for (int i = 0; i < Journal::kFiles; ++i) io::put64(header + 24 + 24 * i, size);
    io::put32(header + 16, static_cast<int32_t>(crc32c(header + 20, journal::kHeaderSize - 20)));
    trial(journal, true);
    crafted.push_back(journal);
  }
  TempDir other;
  for (int i = 0; i < Journal::kFiles; ++i) other.write(kNames[i], left[i]);
  {
    Files files(other);
    Journal journal;
    ASSERT_TRUE(journal.open(directoryOf(other)).ok());
    journal.keep(files.pointers());
    journal.begin();
    files.files[0]->writeAt(0, "x", 1);
  }
  const std::string others = other.read(JOURNALFILE);
  trial(others, true);
  RecordProperty("journal_bits", static_cast<int>(8 * hot.size()));
  EXPECT_EQ(passed, 1);  // only the journal with room after its records
  std::string flippedRecord = hot;
  flippedRecord[journal::kHeaderSize + 20] ^= 1;
  for (const std::string& refused : {flippedRecord, hot.substr(0, hot.size() - 1), zeroed, crafted[0], crafted[1], others})
    undoOverFiles(refused);
}

}  // namespace
}  // namespace ftindex
