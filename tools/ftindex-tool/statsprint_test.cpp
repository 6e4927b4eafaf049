/*
 * Checks both printers on a small database by capturing their output as strings and looking for
 * whole lines in it.
 */
#include "statsprint.h"

#include <gtest/gtest.h>

#include "db/commands.h"
#include "support/testdb.h"

namespace ftindex::tool {
namespace {

using ftindex::testing::TestDb;

std::string printed(const DatabaseStats& s, void (*print)(std::FILE*, const DatabaseStats&)) {
  char* buffer = nullptr;
  size_t length = 0;
  std::FILE* out = ::open_memstream(&buffer, &length);
  print(out, s);
  // Closing comes before the read: buffer and length are only sure to be current after a flush or
  // close.
  std::fclose(out);
  std::string text(buffer, length);
  // open_memstream allocates the buffer with malloc and leaves freeing it to the caller.
  std::free(buffer);
  return text;
}

TEST(Stats, PrintTheClassesUpToTheLastOneInUse) {
  TestDb t;
  insertDocument(t.db(), t.document("a", "cat"));
  insertDocument(t.db(), t.document("b", "cat"));
  DatabaseStats s = collectStats(t.db());
  std::string text = printed(s, printStats);
  EXPECT_NE(text.find("keys:               1\n"), std::string::npos) << text;
  // Two documents with the same word make one list of two entries, held in a block of class 1,
  // capacity 2.
  EXPECT_NE(text.find("\n      1         2         1         0\n"), std::string::npos) << text;
  // No row for class 2 shows that the table stops at the last class in use.
  EXPECT_EQ(text.find("\n      2 "), std::string::npos) << text;

  std::string json = printed(s, printStatsJson);
  EXPECT_NE(json.find("\"keys\": 1,"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"class\": 1, \"capacity\": 2, \"inUse\": 1, \"free\": 0}\n  ]\n}\n"), std::string::npos)
      << json;
}

}  // namespace
}  // namespace ftindex::tool
