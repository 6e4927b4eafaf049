#include "db/namestore.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "db/commands.h"
#include "support/testdb.h"
#include "util/contenthash.h"
#include "util/fault.h"
#include "util/le.h"

namespace ftindex {
namespace {

using testing::TestDb;

const std::string kMagic(kDocRecordsMagic);

// The refusal of the document `name` because DOCNAMES can't take its record, for `why`.
Status notInserted(const std::string& name, Status why) {
  return Status::refused(Status::Condition::NotInserted, {.name = name}).because(std::move(why));
}

// An old DOCNAMES record: TEXTPTR, name length, name.
std::string oldRecord(TEXTPTR document, std::string_view name) {
  std::string record(kOldNameHeaderSize, '\0');
  io::put32(reinterpret_cast<unsigned char*>(record.data()), document);
  io::put32(reinterpret_cast<unsigned char*>(record.data()) + 4, static_cast<int32_t>(name.size()));
  return record.append(name);
}

// The record an insertion of the file at `path`, holding `text`, makes for `document`.
DocumentRecord recordOfFile(TEXTPTR document, const std::string& path, std::string_view text) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  const DocumentFacts facts{static_cast<int64_t>(st.st_size),
                            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                            static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_dev), contentHash(text)};
  return DocumentRecord{document, facts, path};
}

TEST(DocumentNames, TheLastRecordOfADocumentWinsAndRemovalsAreMarked) {
  TestDb t;
  NameStore& names = t.db().names();
  names.appendDocument({7, {.size = 1}, "/first"});
  names.appendDocument({0, {.size = 2}, "/zero"});
  names.appendRemoval(0);
  names.appendDocument({12, {.size = 3}, "/twelve"});
  names.appendDocument({7, {.size = 4, .mtimeNs = 5}, "/first"});  // touched, the same text
  names.file().writeAt(names.file().size(), "\x05\0\0", 3);
  const DocumentNames read(t.db().names());
  ASSERT_NE(read.recordOf(7), nullptr);
  EXPECT_EQ(*read.recordOf(7), (DocumentRecord{7, {.size = 4, .mtimeNs = 5}, "/first"}));
  EXPECT_EQ(read.nameOf(0), "/zero");
  EXPECT_EQ(read.nameOf(1), std::nullopt);
  EXPECT_TRUE(read.removed(0));
  EXPECT_FALSE(read.removed(7));
  EXPECT_EQ(read.liveDocuments(), (std::vector<DocumentRecord>{{7, {.size = 4, .mtimeNs = 5}, "/first"},
                                                               {12, {.size = 3}, "/twelve"}}));
  EXPECT_EQ(read.records().size(), 5u);
  EXPECT_EQ(read.tornBytes(), 3);
  EXPECT_EQ(read.damage(), std::nullopt);
}

// The title of a document is that of its last Title record, whatever Document records came after
// it (a record of new facts keeps what the content gave).
TEST(DocumentNames, ADocumentKeepsTheTitleItsContentGave) {
  TestDb t;
  NameStore& names = t.db().names();
  names.appendDocument({7, {.size = 1}, "/page.html", "Owls"});
  names.appendDocument({9, {.size = 2}, "/notes", ""});
  names.appendDocument({7, {.size = 1, .mtimeNs = 5}, "/page.html", ""});  // touched: its facts only
  const DocumentNames read(t.db().names());
  EXPECT_EQ(read.titleOf(7), "Owls");
  EXPECT_EQ(read.recordOf(7)->title, "Owls");
  EXPECT_EQ(read.titleOf(9), std::nullopt);
  EXPECT_EQ(read.titleOf(8), std::nullopt);
  EXPECT_EQ(read.liveDocuments().size(), 2u);
}

// A name longer than a record may hold would read back as damage: the document's facts are
// recorded without it, and the records after it stay readable.
TEST(DocumentNames, ANameTooLongToRecordLeavesItsDocumentUnnamed) {
  TestDb t;
  NameStore& names = t.db().names();
  names.appendDocument({0, {.size = 1}, "/" + std::string(kMaxNameBytes, 'n')});
  names.appendDocument({5, {.size = 2}, "/five"});
  const DocumentNames read(names);
  EXPECT_EQ(read.liveDocuments(), (std::vector<DocumentRecord>{{0, {.size = 1}, ""}, {5, {.size = 2}, "/five"}}));
  EXPECT_EQ(read.damage(), std::nullopt);
}

// The store of a database reopened, so that it sees DOCNAMES as the directory holds it.
class Named : public ::testing::Test {
 protected:
  void TearDown() override { io::fault::disarm(); }

  void reopen() {
    dbclose(t_.db());
    ASSERT_TRUE(dbopen(t_.db(), t_.dir().path()).ok());
  }

  TestDb t_;
};

TEST_F(Named, AnInsertionRecordsThePathItOpenedAndWhatTheFileWasLike) {
  EXPECT_EQ(t_.file(DOCNAMESFILE), kMagic);  // a new database's
  const std::string a = t_.document("a", "owls hunt");
  const std::string b = t_.document("b", "mice hide");
  insertDocument(t_.db(), a);
  insertDocument(t_.db(), b);
  insertText(t_.db(), "voles", "/given/name");
  insertText(t_.db(), "shrews", "");
  EXPECT_EQ(t_.file(DOCNAMESFILE),
            kMagic + encodeDocumentRecord(recordOfFile(0, a, "owls hunt")) +
                encodeDocumentRecord(recordOfFile(10, b, "mice hide")) +
                encodeDocumentRecord({20, {.size = 5, .hash = contentHash("voles")}, "/given/name"}));
  EXPECT_EQ(DocumentNames(t_.db().names()).tornBytes(), 0);
}

// A torn tail can hide whole records behind a damaged length, so nothing is appended after it:
// cutting it off could lose them.
TEST_F(Named, ATornTailIsNotWrittenAfter) {
  insertDocument(t_.db(), t_.document("a", "owls"));
  const std::string torn = t_.file(DOCNAMESFILE) + encodeRemovalRecord(5).substr(0, 9);
  t_.dir().write(DOCNAMESFILE, torn);
  reopen();
  EXPECT_EQ(DocumentNames(t_.db().names()).tornBytes(), 9);
  EXPECT_FALSE(t_.db().names().writable());
  const std::string b = t_.document("b", "mice");
  EXPECT_FALSE(insertDocument(t_.db(), b).status.ok());
  EXPECT_EQ(t_.file(DOCNAMESFILE), torn);
}

TEST_F(Named, AMagicCutShortIsWrittenWholeWithTheNextRecord) {
  t_.dir().write(DOCNAMESFILE, kMagic.substr(0, 5));
  reopen();
  const std::string a = t_.document("a", "owls");
  insertDocument(t_.db(), a);
  EXPECT_EQ(t_.file(DOCNAMESFILE), kMagic + encodeDocumentRecord(recordOfFile(0, a, "owls")));
}

// The write of the record is the fourth of a small document's insertion, after the journal's
// header and magic and the document's text.
TEST_F(Named, AFailedRecordTakesItsDocumentOffTheText) {
  insertDocument(t_.db(), t_.document("a", "owls"));
  const std::string text = t_.file(TEXTFILE), names = t_.file(DOCNAMESFILE);
  io::fault::failWrite(4, io::fault::Action::Fail);
  const InsertOutcome failed = insertDocument(t_.db(), t_.document("b", "mice"));
  io::fault::disarm();
  EXPECT_EQ(failed.status, Status::systemRefused(Status::Action::Write, t_.dir().file(DOCNAMESFILE), ENOSPC));
  EXPECT_EQ(failed.document, std::nullopt);
  EXPECT_EQ(t_.file(TEXTFILE), text);
  EXPECT_EQ(t_.file(DOCNAMESFILE), names);
}

// A document without its record could not be found by name again, to be removed or brought up
// to date: it is refused, and nothing changes.
TEST_F(Named, WhereDocNamesCanNotBeReadADocumentIsRefused) {
  dbclose(t_.db());
  std::remove(t_.dir().file(DOCNAMESFILE).c_str());
  ASSERT_EQ(::mkdir(t_.dir().file(DOCNAMESFILE).c_str(), 0755), 0);
  ASSERT_TRUE(dbopen(t_.db(), t_.dir().path()).ok());
  const std::string text = t_.file(TEXTFILE), tree = t_.file(BTREEFILE);
  const std::string a = t_.document("a", "owls hunt mice");
  const InsertOutcome inserted = insertDocument(t_.db(), a);
  EXPECT_EQ(inserted.status, notInserted(a, Status::ioError(Status::Condition::NamesUnopened,
                                                            {.file = DOCNAMESFILE, .systemError = EINVAL})));
  EXPECT_EQ(inserted.words, 0);
  EXPECT_EQ(t_.file(TEXTFILE), text);
  EXPECT_EQ(t_.file(BTREEFILE), tree);
}

// Appended after damage, a record could not be read back; the damage is left for a repair, and
// documents are refused until then.
TEST_F(Named, ADamagedFileIsNotWritten) {
  insertDocument(t_.db(), t_.document("a", "owls"));
  insertDocument(t_.db(), t_.document("b", "mice"));
  std::string damaged = t_.file(DOCNAMESFILE);
  damaged[kMagic.size() + kNameRecordHeaderSize] ^= 1;  // the first record's TEXTPTR
  t_.dir().write(DOCNAMESFILE, damaged);
  reopen();
  EXPECT_FALSE(t_.db().names().writable());
  const std::string text = t_.file(TEXTFILE);
  const std::string c = t_.document("c", "voles");
  const InsertOutcome inserted = insertDocument(t_.db(), c);
  EXPECT_EQ(inserted.status,
            notInserted(c, Status::corrupted(Status::Condition::NamesDamaged, {.file = DOCNAMESFILE})));
  EXPECT_EQ(t_.file(TEXTFILE), text);
  EXPECT_EQ(t_.file(DOCNAMESFILE), damaged);
  const DocumentNames read(t_.db().names());
  EXPECT_EQ(read.records().size(), 0u);
  EXPECT_EQ(read.damage(), (RecordDamage{static_cast<int64_t>(kMagic.size()), "its checksum does not match"}));
}

// An old DOCNAMES is converted before anything is written: its names kept, the size and the hash
// of each document's text found in TEXTFILE, nothing known for an offset where none starts.
TEST_F(Named, AnOldFileIsConvertedWholeAtOpen) {
  const std::string a = t_.document("a", "owls hunt");
  insertDocument(t_.db(), a);
  insertDocument(t_.db(), t_.document("b", "mice"));
  dbclose(t_.db());
  const std::string odd("/odd\0\xff\n", 7);
  const std::string old = oldRecord(0, a) + oldRecord(10, odd) + oldRecord(3, "/none") + oldRecord(0, "/again");
  t_.dir().write(DOCNAMESFILE, old + "\x05\0");

  Database reader;  // read-only: read as it is, not converted
  ASSERT_TRUE(dbopenReadOnly(reader, t_.dir().path()).ok());
  EXPECT_EQ(DocumentNames(reader.names()).nameOf(10), odd);
  EXPECT_TRUE(DocumentNames(reader.names()).oldFormat());
  EXPECT_FALSE(reader.names().writable());
  dbclose(reader);
  EXPECT_EQ(t_.file(DOCNAMESFILE), old + "\x05\0");

  ASSERT_TRUE(dbopen(t_.db(), t_.dir().path()).ok());
  const DocumentFacts ofA{.size = 9, .hash = contentHash("owls hunt")}, ofB{.size = 4, .hash = contentHash("mice")};
  const std::string converted = kMagic + encodeDocumentRecord({0, ofA, a}) + encodeDocumentRecord({10, ofB, odd}) +
                                encodeDocumentRecord({3, {}, "/none"}) + encodeDocumentRecord({0, ofA, "/again"});
  EXPECT_EQ(t_.file(DOCNAMESFILE), converted);
  EXPECT_FALSE(std::filesystem::exists(t_.dir().file("DOCNAMES.new")));
  EXPECT_TRUE(t_.db().names().writable());
  const std::string c = t_.document("c", "voles");
  insertDocument(t_.db(), c);
  EXPECT_EQ(t_.file(DOCNAMESFILE), converted + encodeDocumentRecord(recordOfFile(15, c, "voles")));
}

TEST_F(Named, AMissingOrEmptyFileIsCreatedHoldingTheMagic) {
  for (bool missing : {true, false}) {
    dbclose(t_.db());
    if (missing)
      std::remove(t_.dir().file(DOCNAMESFILE).c_str());
    else
      t_.dir().write(DOCNAMESFILE, "");
    ASSERT_TRUE(dbopen(t_.db(), t_.dir().path()).ok());
    EXPECT_EQ(t_.file(DOCNAMESFILE), kMagic) << missing;
  }
}

}  // namespace
}  // namespace ftindex
