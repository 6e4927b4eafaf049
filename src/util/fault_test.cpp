/*
 * Checks the write fault hook through real File calls on a temporary file: a chosen write that
 * fails, counting alone, and a process ended between two writes. Each test opens its file before
 * arming the hook and then compares the count or the file's contents.
 */
#include "util/fault.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "util/file.h"
#include "support/tempdir.h"

namespace ftindex::io {
namespace {

class FaultHook : public ::testing::Test {
 protected:
  // The hook is shared by the whole process, so what one test arms must not reach the next.
  void TearDown() override { fault::disarm(); }

  File create() { return *File::open(path_, File::Mode::Create); }
  std::string contents() const { return dir_.read("f"); }

  testing::TempDir dir_;
  std::string path_ = dir_.file("f");
};

TEST_F(FaultHook, TheChosenWriteFailsAsAFullDiskAndTheOthersRun) {
  File f = create();
  fault::failWrite(2, fault::Action::Fail);
  f.writeAt(0, "ab", 2);
  EXPECT_EQ(statusOf([&] { f.writeAt(2, "cd", 2); }), Status::systemRefused(Status::Action::Write, path_, ENOSPC));
  f.writeAt(2, "ef", 2);
  EXPECT_EQ(contents(), "abef");
  // The failed write is counted along with the two that ran.
  EXPECT_EQ(fault::writes(), 3u);
}

TEST_F(FaultHook, TruncateIsAWriteToo) {
  File f = create();
  fault::failWrite(1, fault::Action::Fail);
  EXPECT_EQ(statusOf([&] { f.truncate(10); }), Status::systemRefused(Status::Action::Truncate, path_, ENOSPC));
  EXPECT_EQ(f.size(), 0);
}

TEST_F(FaultHook, CountingFailsNothingAndDisarmingStopsTheCount) {
  File f = create();
  fault::countWrites();
  for (int i = 0; i < 5; ++i) f.writeAt(i, "x", 1);
  f.truncate(3);
  EXPECT_EQ(fault::writes(), 6u);
  fault::disarm();
  f.writeAt(0, "y", 1);
  // Five writes and one truncate make 6; the write after disarm changes the file but not the
  // count.
  EXPECT_EQ(fault::writes(), 6u);
  EXPECT_EQ(contents(), "yxx");
}

TEST_F(FaultHook, ExitEndsTheProcessBeforeTheWrite) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    File f = create();
    fault::failWrite(2, fault::Action::Exit);
    f.writeAt(0, "ab", 2);
    // This second write should end the child; reaching the exit below would give status 0 and fail
    // the test.
    f.writeAt(2, "cd", 2);
    ::_exit(0);
  }
  int status;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), fault::kCrashStatus);
  EXPECT_EQ(contents(), "ab");
}

}  // namespace
}  // namespace ftindex::io
