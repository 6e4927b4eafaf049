#include "util/directory.h"
#include "search/docwords.h"

#include <gtest/gtest.h>

#include "db/commands.h"
#include "support/tempdir.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

class DocWordsTest : public ::testing::Test {
 protected:
  void insert(const std::string& text) { ASSERT_TRUE(insertText(db_.db(), text, "").status.ok()); }

  // DOCWORDS as a load from `dir` (holding `file` as DOCWORDS) brings it up to date.
  std::string loadedWith(const std::string& file) {
    db_.dir().write(DOCWORDSFILE, file);
    const DocWords words = DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text());
    words.save(*io::Directory::open(saved_.path()));
    return saved_.read(DOCWORDSFILE);
  }

  testing::TestDb db_;
  testing::TempDir saved_;
};

TEST_F(DocWordsTest, CountsEachWordOfADocumentCaseAside) {
  insert("The fox, the FOX and foxes; interest interesting.");
  const DocWords words = DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text());
  ASSERT_EQ(words.records().size(), 1u);
  const DocWordsRecord& r = words.records()[0];
  EXPECT_EQ(r.length(), 8u);
  EXPECT_EQ(r.count("fox"), 2u);
  EXPECT_EQ(r.count("the"), 2u);
  EXPECT_EQ(r.count("interest"), 1u);
  EXPECT_EQ(r.count("interes"), 0u);
  EXPECT_EQ(r.countWithPrefix("fox"), 3u);
  EXPECT_EQ(r.countWithPrefix("inter"), 2u);
  EXPECT_EQ(words.find(0), &r);
  EXPECT_EQ(words.find(1), nullptr);
}

TEST_F(DocWordsTest, ALaggingFileIsCaughtUpFromTheTailAndSavedWhole) {
  insert("one fox");
  insert("two bears");
  const std::string early = loadedWith("");
  insert("three owls");
  const std::string fresh = loadedWith("");
  EXPECT_NE(early, fresh);
  EXPECT_EQ(loadedWith(early), fresh);
  db_.dir().write(DOCWORDSFILE, fresh);
  EXPECT_FALSE(DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text()).stale());
  db_.dir().write(DOCWORDSFILE, early);
  EXPECT_TRUE(DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text()).stale());
}

// Whatever is wrong with the file, a load gives what a scan of TEXTFILE gives.
TEST_F(DocWordsTest, DamageCostsOnlyTheScanning) {
  for (const char* text : {"one fox", "two bears and a fox", "", "three owls hunt at night"}) insert(text);
  const std::string fresh = loadedWith("");
  for (size_t at = 0; at < fresh.size(); ++at) {
    std::string damaged = fresh;
    damaged[at] ^= 0x41;
    EXPECT_EQ(loadedWith(damaged), fresh) << "byte " << at;
    EXPECT_EQ(loadedWith(fresh.substr(0, at)), fresh) << "cut at " << at;
  }
}

// A TEXTFILE written anew (a compacting rebuild) is another file: what DOCWORDS said of the old
// one's offsets does not hold for it.
TEST_F(DocWordsTest, AFileOfAnotherTextFileIsNotBelieved) {
  insert("one fox");
  testing::TestDb other;
  ASSERT_TRUE(insertText(other.db(), "one fox", "").status.ok());
  ASSERT_TRUE(insertText(other.db(), "two owls", "").status.ok());
  DocWords::load(*io::Directory::open(other.dir().path()), other.db().text()).save(*io::Directory::open(other.dir().path()));
  db_.dir().write(DOCWORDSFILE, other.file(DOCWORDSFILE));
  const DocWords adopted = DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text());
  EXPECT_TRUE(adopted.stale());
  ASSERT_EQ(adopted.records().size(), 1u);
  EXPECT_EQ(adopted.records()[0].count("owls"), 0u);
}

}  // namespace
}  // namespace ftindex

namespace ftindex {
namespace {

// A compaction keeps the documents not removed, one after another: what DOCWORDS said of them
// holds under their new offsets, and is carried over rather than scanned again (here a text of the
// same length but other words shows which).
TEST_F(DocWordsTest, ACompactionCarriesTheRecordsOfTheDocumentsItKeeps) {
  for (const char* text : {"one fox", "two bears", "three owls", "four cats and a fox"}) insert(text);
  testing::TestDb compacted;
  for (const char* text : {"two bears", "five dogs and a fox"})
    ASSERT_TRUE(insertText(compacted.db(), text, "").status.ok());
  const DocWords before = DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text());
  const auto removed = [](TEXTPTR d) { return d == 0 || d == 18; };  // "one fox", "three owls"
  const DocWords after = DocWords::afterCompaction(before, removed, compacted.db().text());
  ASSERT_EQ(after.records().size(), 2u);
  EXPECT_EQ(after.records()[1].document(), 10);
  EXPECT_EQ(after.records()[1].count("cats"), 1u);
  EXPECT_TRUE(after.stale());
  after.save(*io::Directory::open(compacted.dir().path()));
  EXPECT_EQ(DocWords::load(*io::Directory::open(compacted.dir().path()), compacted.db().text()).records()[1].count("cats"), 1u);
}

}  // namespace
}  // namespace ftindex
