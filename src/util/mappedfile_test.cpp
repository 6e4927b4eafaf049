#include "util/mappedfile.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>

#include <gtest/gtest.h>

#include "util/fault.h"
#include "support/tempdir.h"

namespace ftindex::io {
namespace {

class Mapped : public ::testing::Test {
 protected:
  // Runs even when an ASSERT leaves the test early, so an armed failure can't reach the next test.
  void TearDown() override { fault::disarm(); }

  MappedFile open(MappedFile::Access access, const std::string& bytes = "") {
    dir_.write("f", bytes);
    return MappedFile(*File::open(path_, access == MappedFile::Access::Read ? File::Mode::ReadOnly : File::Mode::Update),
                      access);
  }
  // The size of the file as the system sees it, and its bytes.
  int64_t onDisk() const {
    struct stat st;
    return ::stat(path_.c_str(), &st) == 0 ? st.st_size : -1;
  }
  std::string contents() const { return dir_.read("f"); }
  // How a write to the file fails: the system refused it with `error`.
  Status refusedWrite(int error) const { return Status::systemRefused(Status::Action::Write, path_, error); }

  testing::TempDir dir_;
  // Initialised from dir_, which must therefore be declared before it.
  std::string path_ = dir_.file("f");
};

TEST_F(Mapped, ReadsOnlyWithinTheFile) {
  MappedFile f = open(MappedFile::Access::Read, "abcdef");
  EXPECT_EQ(f.size(), 6);
  ASSERT_NE(f.bytes(2, 4), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.bytes(2, 4)), 4), "cdef");
  // The last two pairs guard against overflow: for {1, SIZE_MAX}, n turned into a signed number
  // would be -1 and 1 <= 6 + 1 would pass, so bytes() compares n with the size first.
  const std::pair<int64_t, size_t> outside[] = {{3, 4}, {6, 1}, {-1, 1}, {0, 7}, {INT64_MAX, 1}, {1, SIZE_MAX}};
  for (auto [offset, n] : outside) EXPECT_EQ(f.bytes(offset, n), nullptr) << offset << "+" << n;
  EXPECT_NE(f.bytes(6, 0), nullptr);
  char buf[8];
  EXPECT_EQ(f.readAt(4, buf, sizeof buf), 2u);
  EXPECT_EQ(f.readAt(9, buf, sizeof buf), 0u);
  EXPECT_EQ(f.readAt(-2, buf, sizeof buf), 0u);
}

TEST_F(Mapped, StoresAreInTheFileAtOnceAndGrowthIsExact) {
  MappedFile f = open(MappedFile::Access::Store, "abc");
  f.writeAt(1, "XY", 2);
  EXPECT_EQ(contents(), "aXY");
  f.writeAt(5, "Z", 1);  // past the end: zeros before it
  // The length is given because the text holds zero bytes, where a C string would end.
  EXPECT_EQ(contents(), std::string("aXY\0\0Z", 6));
  unsigned char* at = f.change(6, 2);
  at[0] = 'p';
  at[1] = 'q';
  EXPECT_EQ(f.size(), 8);
  EXPECT_EQ(onDisk(), 8);
  EXPECT_EQ(contents(), std::string("aXY\0\0Zpq", 8));
  f.truncate(2);
  EXPECT_EQ(contents(), "aX");
  EXPECT_EQ(f.size(), 2);
}

TEST_F(Mapped, AllocatingAheadIsCutBackWhenItEndsAndOnClose) {
  {
    MappedFile f = open(MappedFile::Access::Store, "abc");
    f.allocateAhead(true);
    f.writeAt(3, "d", 1);
    EXPECT_EQ(f.size(), 4);
    EXPECT_GT(onDisk(), 4);  // allocated ahead
    f.writeAt(100, "e", 1);
    EXPECT_EQ(f.size(), 101);
    f.allocateAhead(false);
    EXPECT_EQ(onDisk(), 101);
    f.allocateAhead(true);
    f.writeAt(101, "f", 1);
    EXPECT_GT(onDisk(), 102);
  }  // closed while allocating ahead
  EXPECT_EQ(onDisk(), 102);
  // The write at 100 found 4 bytes, so offsets 4 to 99 are the 96 zeros.
  EXPECT_EQ(contents(), "abcd" + std::string(96, '\0') + "ef");
}

TEST_F(Mapped, WriteAccessWritesByCallsAndReadsThroughTheMapping) {
  MappedFile f = open(MappedFile::Access::Write, "ab");
  f.writeAt(2, "cd", 2);
  EXPECT_EQ(f.size(), 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.bytes(0, 4)), 4), "abcd");
  f.truncate(1);
  EXPECT_EQ(contents(), "a");
  // The size decides here, whatever the mapping still covers.
  EXPECT_EQ(f.bytes(0, 2), nullptr);
}

// A store passes the hook before its watcher is told and again before its bytes change; a move
// a third time, half way; a cut once. A store that fails at either of its instants changes
// nothing; a move stopped half way has moved its first half.
TEST_F(Mapped, EveryChangePassesTheFaultHookAtEachOfItsInstants) {
  MappedFile f = open(MappedFile::Access::Store, "abc");
  f.allocateAhead(true);
  fault::countWrites();
  f.writeAt(0, "x", 1);
  f.change(10, 4);  // a growth is one change
  f.writeAt(200000, "y", 1);  // past what was allocated ahead
  f.truncate(5);
  f.moveDown(0, 1, 4);
  EXPECT_EQ(fault::writes(), 10u);
  EXPECT_EQ(contents(), std::string("bc\0\0\0", 5));
  for (uint64_t instant : {1, 2}) {
    fault::failWrite(instant, fault::Action::Fail);
    EXPECT_EQ(statusOf([&] { f.writeAt(1, "z", 1); }), refusedWrite(ENOSPC));
    EXPECT_EQ(contents(), std::string("bc\0\0\0", 5));
  }
  f.writeAt(0, "abcde", 5);
  fault::failWrite(3, fault::Action::Fail);
  EXPECT_EQ(statusOf([&] { f.moveDown(0, 1, 4); }), refusedWrite(ENOSPC));
  EXPECT_EQ(contents(), "bccde");
  EXPECT_EQ(f.size(), 5);
  fault::disarm();
  f.allocateAhead(false);
  EXPECT_EQ(onDisk(), 5);
}

TEST_F(Mapped, GrowthPastAFileSizeLimitIsAFailedWriteAndLeavesTheFileAsItWas) {
  MappedFile f = open(MappedFile::Access::Store, std::string(1000, 'a'));
  f.allocateAhead(true);
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const struct rlimit limit{4096, old.rlim_max};
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  f.writeAt(4000, "b", 1);  // within the limit, although a step ahead would pass it
  const Status grown = statusOf([&] { f.writeAt(4096, "c", 1); });
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(grown, refusedWrite(EFBIG));
  EXPECT_EQ(f.size(), 4001);
  f.allocateAhead(false);
  EXPECT_EQ(onDisk(), 4001);
}

TEST_F(Mapped, NoFileGrowsPastTheLimitOfItsOffsets) {
  MappedFile f = open(MappedFile::Access::Store);
  f.truncate(kMaxFileBytes - 2);  // sparse: costs no disk
  f.writeAt(kMaxFileBytes - 2, "ab", 2);
  EXPECT_EQ(f.size(), kMaxFileBytes);
  EXPECT_EQ(statusOf([&] { f.writeAt(kMaxFileBytes, "c", 1); }), refusedWrite(EFBIG));
  EXPECT_EQ(f.size(), kMaxFileBytes);
}

}  // namespace
}  // namespace ftindex::io
