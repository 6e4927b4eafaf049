/*
 * Checks the directory lock on real temporary directories: which pairs of kinds conflict, what a
 * missing directory gives, and how a directory is named.
 */
#include "util/dirlock.h"

#include <gtest/gtest.h>

#include "support/tempdir.h"

namespace ftindex::io {
namespace {

using Kind = DirectoryLock::Kind;
using Result = DirectoryLock::Result;

// Each DirectoryLock opens the directory afresh, so two in one process conflict as two processes do.
TEST(DirectoryLock, WritersExcludeEveryoneAndReadersShare) {
  struct Case {
    Kind first;
    Kind second;
    Result result;
  };
  const Case cases[] = {
      {Kind::Exclusive, Kind::Exclusive, Result::InUse},
      {Kind::Exclusive, Kind::Shared, Result::InUse},
      {Kind::Shared, Kind::Exclusive, Result::InUse},
      {Kind::Shared, Kind::Shared, Result::Held},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    DirectoryLock first, second;
    ASSERT_EQ(first.acquire(dir.path(), c.first), Result::Held);
    // No wait is given, so a conflicting second lock gets InUse after one try.
    EXPECT_EQ(second.acquire(dir.path(), c.second), c.result);
    EXPECT_EQ(second.held(), c.result == Result::Held);
    first.release();
    // In the Shared/Shared case second already holds its lock; acquire releases that first, so it
    // must succeed here too.
    EXPECT_EQ(second.acquire(dir.path(), c.second), Result::Held) << "released, the lock is free again";
  }
}

TEST(DirectoryLock, AMissingDirectoryCannotBeLocked) {
  testing::TempDir dir;
  DirectoryLock lock;
  EXPECT_EQ(lock.acquire(dir.file("missing"), Kind::Shared), Result::Failed);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(lock.held());
}

TEST(DirectoryLock, NamesTheDirectoryByItsAbsolutePath) {
  testing::TempDir dir;
  // Resolving drops the trailing "/.", so both spellings give one name; the missing path below
  // can't be resolved and comes back unchanged.
  EXPECT_EQ(directoryName(dir.path() + "/."), directoryName(dir.path()));
  EXPECT_EQ(directoryName(dir.path()).front(), '/');
  EXPECT_EQ(directoryName(dir.file("missing")), dir.file("missing"));
}

}  // namespace
}  // namespace ftindex::io
