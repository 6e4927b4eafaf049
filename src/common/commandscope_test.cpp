/*
 * Checks when a file's remembered size is used and when the system is asked again. The tests
 * change a file through its descriptor or a second File object, so that the remembered and the
 * real size differ and the answer shows which was given.
 */
#include "common/commandscope.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::TestDb;

// The size the system gives, asked behind the File's back.
int64_t systemSize(const io::File& f) {
  struct stat st;
  EXPECT_EQ(::fstat(f.fd(), &st), 0);
  return st.st_size;
}

TEST(CommandScope, SizesFollowTheCommandsOwnWritesAndAreAskedAfreshByTheNext) {
  TestDb t;
  io::File& text = t.db().fptext;
  {
    CommandScope command(t.db());
    EXPECT_EQ(io::ffsize(text), 0);
    text.writeAt(0, "abc", 3);
    EXPECT_EQ(io::ffsize(text), 3);
    text.writeAt(10, "x", 1);
    // One byte written at offset 10 ends the file at 11, though only 3 bytes were there.
    EXPECT_EQ(io::ffsize(text), 11);
    text.writeAt(2, "yy", 2);
    EXPECT_EQ(io::ffsize(text), 11) << "a write inside the file leaves its size";
    text.truncate(5);
    EXPECT_EQ(io::ffsize(text), 5);
    ASSERT_EQ(::ftruncate(text.fd(), 8), 0);  // behind the File's back, which a command never is
    // The real size is now 8; getting 5 proves the remembered one was used.
    EXPECT_EQ(io::ffsize(text), 5);
  }
  EXPECT_EQ(io::ffsize(text), systemSize(text)) << "asked again once the command is over";
  CommandScope next(t.db());
  EXPECT_EQ(io::ffsize(text), 8);
}

TEST(CommandScope, NestedScopesEndWithTheOutermost) {
  TestDb t;
  CommandScope outer(t.db());
  {
    CommandScope inner(t.db());
    EXPECT_TRUE(inCommand(t.db()));
  }
  // Closing the inner scope takes the count from 2 to 1, so the command is still under way.
  EXPECT_TRUE(inCommand(t.db()));
}

TEST(CommandScope, AFailedWriteForgetsTheSize) {
  TestDb t;
  io::File& text = t.db().fptext;
  CommandScope command(t.db());
  EXPECT_EQ(io::ffsize(text), 0);
  auto readOnly = io::File::open(text.name(), io::File::Mode::ReadOnly);
  ASSERT_TRUE(readOnly);
  readOnly->rememberSize(true);
  // Makes the read-only File remember 0 before its write fails.
  EXPECT_EQ(io::ffsize(*readOnly), 0);
  testing::expectFatal([&] { readOnly->writeAt(0, "abc", 3); });
  // Written through the other File, so readOnly can learn of the 4 bytes only from the system.
  text.writeAt(0, "abcd", 4);
  EXPECT_EQ(io::ffsize(*readOnly), 4) << "asked the system again";
}

TEST(CommandScope, OffTheSizeIsAskedEveryTime) {
  TestDb t;
  t.db().tuning.rememberSizes = false;
  io::File& text = t.db().fptext;
  CommandScope command(t.db());
  EXPECT_EQ(io::ffsize(text), 0);
  // Inside the scope, yet seen at once, because nothing is remembered with the setting off.
  ASSERT_EQ(::ftruncate(text.fd(), 8), 0);
  EXPECT_EQ(io::ffsize(text), 8);
}

}  // namespace
}  // namespace ftindex
