#include "ftindex/index.h"

#include <gtest/gtest.h>

#include "support/tempdir.h"

namespace ftindex {
namespace {

using testing::TempDir;

TEST(PublicIndex, InsertsSearchesAndReadsDocumentsBack) {
  TempDir dir;
  dir.write("parms", "256 1.5\n");
  dir.write("a", "Dog and cat");
  dir.write("b", "the dog");
  Index index(dir.path());
  int64_t a = index.insert(dir.file("a"));
  int64_t b = index.insert(dir.file("b"));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 12);
  EXPECT_EQ(index.search("DOG"), (std::vector<int64_t>{a, b}));
  EXPECT_EQ(index.search("cat"), std::vector<int64_t>{a});
  EXPECT_EQ(index.search("the"), std::vector<int64_t>{});    // common
  EXPECT_EQ(index.search("dog2"), std::vector<int64_t>{});   // not a word
  EXPECT_EQ(index.search("horse"), std::vector<int64_t>{});  // not indexed
  EXPECT_EQ(index.document(b), "the dog");
  EXPECT_EQ(index.check(true), std::vector<std::string>{});

  index.rebuild();
  EXPECT_EQ(index.search("dog"), (std::vector<int64_t>{a, b}));
}

TEST(PublicIndex, ReportsWhatItCannotDoAsErrors) {
  TempDir empty;
  EXPECT_THROW(Index{empty.path()}, Error);  // no parms

  TempDir dir;
  dir.write("parms", "256 1.5\n");
  Index index(dir.path());
  try {
    index.insert(dir.file("missing"));
    ADD_FAILURE() << "inserted a missing file";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Error: Cannot Open Input Word File: " + dir.file("missing"));
  }
  EXPECT_THROW(index.document(0), Error);
  EXPECT_THROW(index.document(-1), Error);
}

TEST(PublicIndex, OwnsItsDatabaseUntilItIsDestroyed) {
  TempDir dir;
  dir.write("parms", "256 1.5\n");
  {
    Index first(dir.path());
    try {
      Index second(dir.path());
      ADD_FAILURE() << "a second Index opened the database";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(" is in use by another process"), std::string::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(Index{dir.path()});
}

}  // namespace
}  // namespace ftindex
