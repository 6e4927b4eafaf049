#include "ftindex/index.h"

#include <gtest/gtest.h>

#include <cstdio>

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

// A mend of the specified insert: a file that holds the byte 0x16, which separates documents in
// TEXTFILE, is refused with an Error that says so, and the database is left as it was.
TEST(PublicIndex, RefusesAFileHoldingTheByteThatSeparatesDocuments) {
  TempDir dir;
  dir.write("parms", "256 1.5\n");
  dir.write("a", "Dog and cat");
  dir.write("tagged", "zeta\x16" "eta theta\n");
  Index index(dir.path());
  const int64_t a = index.insert(dir.file("a"));
  const std::string before[] = {dir.read("TEXTFILE"), dir.read("B-TREE_FILE"), dir.read("POSTINGSFILE")};
  try {
    index.insert(dir.file("tagged"));
    ADD_FAILURE() << "inserted a file holding 0x16";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Error: " + dir.file("tagged") + " contains the byte 0x16 that separates documents - not inserted");
  }
  EXPECT_EQ(dir.read("TEXTFILE"), before[0]);
  EXPECT_EQ(dir.read("B-TREE_FILE"), before[1]);
  EXPECT_EQ(dir.read("POSTINGSFILE"), before[2]);
  EXPECT_EQ(index.search("eta"), std::vector<int64_t>{});
  EXPECT_EQ(index.search("cat"), std::vector<int64_t>{a});
  EXPECT_EQ(index.check(true), std::vector<std::string>{});
  EXPECT_EQ(index.insert(dir.file("a")), 12);  // the next insertion goes on as before
}

// Rebuild shares the tool's path: bytes before the first TAG (here a damaged first byte) are
// skipped, the documents after them indexed where they lie, and check names the skipped bytes.
TEST(PublicIndex, RebuildSkipsTheBytesBeforeTheFirstDocument) {
  TempDir dir;
  dir.write("parms", "256 1.5\n");
  dir.write("a", "Dog and cat");
  dir.write("b", "the dog");
  Index index(dir.path());
  index.insert(dir.file("a"));
  const int64_t b = index.insert(dir.file("b"));
  {
    std::FILE* text = std::fopen(dir.file("TEXTFILE").c_str(), "r+b");
    ASSERT_NE(text, nullptr);
    std::fputc('X', text);
    std::fclose(text);
  }
  index.rebuild();
  EXPECT_EQ(index.search("dog"), std::vector<int64_t>{b});
  EXPECT_EQ(index.search("cat"), std::vector<int64_t>{});
  EXPECT_EQ(index.check(true),
            std::vector<std::string>{"TEXTFILE: byte 0 is not a TAG, so the text before offset 12 belongs to no document"});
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
