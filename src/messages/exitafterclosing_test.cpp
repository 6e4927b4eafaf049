/*
 * Checks what exitAfterClosingOutput prints and returns when standard output is /dev/full, where
 * Linux refuses writes with ENOSPC, taking 2 as the status of a failed run.
 */
#include "messages/messages.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "support/childoutput.h"

namespace ftindex::messages {
namespace {

TEST(ExitAfterClosingOutput, SaysTheErrorAndFailsARunThatHadNotFailedOfItsOwn) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  auto exitStatus = [&](int out, size_t bytes, int status) {
    return testing::inChild(out, bytes, [status] {
      return "status " + std::to_string(exitAfterClosingOutput("prog", status, 2)) + "\n";
    });
  };
  const std::string line = "prog: write error on standard output: No space left on device\n";
  EXPECT_EQ(exitStatus(full, 10, 0), line + "status 2\n");
  EXPECT_EQ(exitStatus(full, 10, 1), line + "status 2\n");
  EXPECT_EQ(exitStatus(full, 10, 2), line + "status 2\n");
  // 3 is above the failure status 2 and -1 is below 0, so both pass through, though the error line
  // is still printed.
  EXPECT_EQ(exitStatus(full, 10, 3), line + "status 3\n");
  EXPECT_EQ(exitStatus(full, 10, -1), line + "status -1\n");
  EXPECT_EQ(exitStatus(full, 0, 1), "status 1\n");
  ::close(full);
}

}  // namespace
}  // namespace ftindex::messages
