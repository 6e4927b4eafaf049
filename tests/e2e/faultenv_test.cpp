// The fault hook from outside: in a build with FTINDEX_FAULT_INJECTION the console and
// ftindex-tool honour FTINDEX_FAULT_WRITE and fail or stop at the named write; in any other build
// they never read the environment.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "util/fault.h"

namespace ftindex::testing {
namespace {

Outcome runWithFault(const Console& console, const char* fault, const std::vector<std::string>& toolArgs = {}) {
  ::setenv("FTINDEX_FAULT_WRITE", fault, 1);
  Outcome run = toolArgs.empty() ? console.run("i doc\nx\n") : console.tool(toolArgs);
  ::unsetenv("FTINDEX_FAULT_WRITE");
  return run;
}

TEST(FaultEnvironment, NamesTheWriteToFailOrStopAtOnlyInAFaultInjectionBuild) {
  Console console;
  console.write("doc", "owls hunt mice\n");
  // The database exists: the first three writes are the journal's (the header it is made with as
  // the console opens it, then the transaction's, a store told before and after), the fourth the
  // append.
  ASSERT_EQ(console.run("x\n").status, 0);

  Outcome failed = runWithFault(console, "4:fail");
  const std::string textAfterFailure = console.file("TEXTFILE");
  Outcome stopped = runWithFault(console, "5:exit");
#ifdef FTINDEX_FAULT_INJECTION
  EXPECT_EQ(failed.status, 255);
  EXPECT_TRUE(failed.out.ends_with("cannot write TEXTFILE: No space left on device\n")) << failed.out;
  EXPECT_EQ(textAfterFailure, "");
  EXPECT_EQ(stopped.status, io::fault::kCrashStatus);
  EXPECT_EQ(console.file("TEXTFILE"), "\x16owls hunt mice\n");  // appended; the index was not
  const Outcome next = console.run("x\n");  // the next writer undoes the stopped insertion
  EXPECT_NE(next.err.find("undid an interrupted change"), std::string::npos) << next.err;
  EXPECT_EQ(console.file("TEXTFILE"), "");
#else
  EXPECT_EQ(failed.status, 0);
  EXPECT_EQ(stopped.status, 0);
  EXPECT_EQ(console.file("TEXTFILE"), "\x16owls hunt mice\n\x16owls hunt mice\n");
#endif
}

TEST(FaultEnvironment, TheToolHonoursItAsTheConsoleDoes) {
  Console console;
  console.write("doc", "owls hunt mice\n");
  ASSERT_EQ(console.run("x\n").status, 0);

  Outcome failed = runWithFault(console, "4:fail", {"add", "doc"});  // the append, as above
#ifdef FTINDEX_FAULT_INJECTION
  EXPECT_EQ(failed.status, 2);
  EXPECT_TRUE(failed.err.ends_with("TEXTFILE: No space left on device\n")) << failed.err;
  EXPECT_EQ(console.file("TEXTFILE"), "");
#else
  EXPECT_EQ(failed.status, 0);
  EXPECT_EQ(console.file("TEXTFILE"), "\x16owls hunt mice\n");
#endif
}

}  // namespace
}  // namespace ftindex::testing
