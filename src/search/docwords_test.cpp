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

  // DOCWORDS as a load from `dir` (holding `file` as DOCWORDS) for `format` brings it up to date.
  std::string loadedWith(const std::string& file, WordFormat format = WordFormat::Letters) {
    db_.dir().write(DOCWORDSFILE, file);
    const DocWords words = DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text(), format);
    words.save(*io::Directory::open(saved_.path()));
    return saved_.read(DOCWORDSFILE);
  }

  testing::TestDb db_;
  testing::TempDir saved_;
};

TEST_F(DocWordsTest, CountsEachWordOfADocumentCaseAside) {
  insert("The fox, the FOX and foxes; interest interesting.");
  const DocWords words = DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text(), WordFormat::Letters);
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

// In the unicode format the words are folded: the ways of writing a word are one word.
TEST_F(DocWordsTest, CountsTheFoldedWordsOfTheUnicodeFormat) {
  insert("Le Caf\xc3\xa9, le CAFE et les caf\xc3\xa9s; \xe6\x9d\xb1\xe4\xba\xac x86-64.");
  const DocWords words = DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text(), WordFormat::Unicode);
  ASSERT_EQ(words.records().size(), 1u);
  const DocWordsRecord& r = words.records()[0];
  EXPECT_EQ(r.length(), 11u);
  EXPECT_EQ(r.count("cafe"), 2u);
  EXPECT_EQ(r.count("le"), 2u);
  EXPECT_EQ(r.count("\xe6\x9d\xb1"), 1u);
  EXPECT_EQ(r.count("x86"), 1u);
  EXPECT_EQ(r.count("caf"), 0u);
  EXPECT_EQ(r.countWithPrefix("caf"), 3u);
}

// A search of one format would not find its words in the records of the other: a file of the
// other format is scanned anew, whether loaded or carried over by a compaction.
TEST_F(DocWordsTest, AFileOfTheOtherFormatIsNotBelieved) {
  insert("Le Caf\xc3\xa9");
  const std::string letters = loadedWith("", WordFormat::Letters);
  const std::string unicode = loadedWith("", WordFormat::Unicode);
  EXPECT_EQ(letters.substr(0, 8), std::string("FTDW\x01\x00\x00\xF0", 8));
  EXPECT_EQ(loadedWith(letters, WordFormat::Unicode), unicode);
  EXPECT_EQ(loadedWith(unicode, WordFormat::Letters), letters);
  const io::Directory at = *io::Directory::open(db_.dir().path());
  db_.dir().write(DOCWORDSFILE, letters);
  const DocWords asUnicode = DocWords::load(at, db_.db().text(), WordFormat::Unicode);
  EXPECT_TRUE(asUnicode.stale());
  EXPECT_EQ(asUnicode.records()[0].count("cafe"), 1u);
  const DocWords before = DocWords::load(at, db_.db().text(), WordFormat::Letters);
  const auto none = [](TEXTPTR) { return false; };
  const DocWords compacted = DocWords::afterCompaction(before, none, db_.db().text(), WordFormat::Unicode);
  EXPECT_EQ(compacted.records()[0].count("cafe"), 1u);
  EXPECT_EQ(compacted.records()[0].count("caf"), 0u);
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
  EXPECT_FALSE(DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text(), WordFormat::Letters).stale());
  db_.dir().write(DOCWORDSFILE, early);
  EXPECT_TRUE(DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text(), WordFormat::Letters).stale());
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
  DocWords::load(*io::Directory::open(other.dir().path()), other.db().text(), WordFormat::Letters).save(*io::Directory::open(other.dir().path()));
  db_.dir().write(DOCWORDSFILE, other.file(DOCWORDSFILE));
  const DocWords adopted = DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text(), WordFormat::Letters);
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
  const DocWords before = DocWords::load(*io::Directory::open(db_.dir().path()), db_.db().text(), WordFormat::Letters);
  const auto removed = [](TEXTPTR d) { return d == 0 || d == 18; };  // "one fox", "three owls"
  const DocWords after = DocWords::afterCompaction(before, removed, compacted.db().text(), WordFormat::Letters);
  ASSERT_EQ(after.records().size(), 2u);
  EXPECT_EQ(after.records()[1].document(), 10);
  EXPECT_EQ(after.records()[1].count("cats"), 1u);
  EXPECT_TRUE(after.stale());
  after.save(*io::Directory::open(compacted.dir().path()));
  EXPECT_EQ(DocWords::load(*io::Directory::open(compacted.dir().path()), compacted.db().text(), WordFormat::Letters).records()[1].count("cats"), 1u);
}

}  // namespace
}  // namespace ftindex
