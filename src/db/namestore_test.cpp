#include "db/namestore.h"

#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "db/commands.h"
#include "util/fault.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::TestDb;

std::vector<DocName> decoded(std::string_view bytes, size_t* end = nullptr) {
  std::vector<DocName> records;
  const size_t whole = decodeDocNames(bytes, [&](const DocName& record) { records.push_back(record); });
  if (end) *end = whole;
  return records;
}

TEST(DocNameCodec, AnyBytesOfANameComeBackAndATornTailIsLeftOut) {
  const std::string odd("nul\0new\nline\xff\x16", 15);
  const std::string first = encodeDocName(0, "/d/a.txt");
  const std::string bytes = first + encodeDocName(9, odd) + encodeDocName(2147483000, "");
  EXPECT_EQ(first, std::string("\0\0\0\0\x08\0\0\0/d/a.txt", 16));
  const std::vector<DocName> all = {{0, "/d/a.txt"}, {9, odd}, {2147483000, ""}};
  EXPECT_EQ(decoded(bytes), all);

  // Cut anywhere, the bytes decode to the records that are whole, and say where those end.
  const size_t ends[] = {first.size(), bytes.size() - NAMEHEADERSIZE, bytes.size()};  // of each record
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    size_t end;
    const std::vector<DocName> records = decoded(std::string_view(bytes).substr(0, cut), &end);
    const size_t whole = std::ranges::count_if(ends, [&](size_t recordEnd) { return recordEnd <= cut; });
    ASSERT_EQ(records.size(), whole) << cut;
    EXPECT_TRUE(std::equal(records.begin(), records.end(), all.begin())) << cut;
    EXPECT_EQ(end, whole == 0 ? 0 : ends[whole - 1]) << cut;
  }
}

TEST(DocNameCodec, ADamagedLengthEndsTheRecordsWithoutReadingPastTheFile) {
  std::string bytes = encodeDocName(0, "/a") + encodeDocName(3, "/b");
  bytes[10 + 4] = bytes[10 + 5] = bytes[10 + 6] = bytes[10 + 7] = '\xff';  // the second length: 4 GiB
  size_t end;
  EXPECT_EQ(decoded(bytes, &end), (std::vector<DocName>{{0, "/a"}}));
  EXPECT_EQ(end, 10u);
}

TEST(DocumentNames, TheLastRecordOfADocumentNamesItAndATornTailIsCounted) {
  TestDb t;
  t.db().names.append(7, "/first");
  t.db().names.append(0, "/zero");
  t.db().names.append(7, "/again");
  t.dir().write(DOCNAMESFILE, t.file(DOCNAMESFILE) + "\x05\0\0");
  const DocumentNames names(t.db().names);
  EXPECT_EQ(names.nameOf(7), "/again");
  EXPECT_EQ(names.nameOf(0), "/zero");
  EXPECT_EQ(names.nameOf(1), std::nullopt);
  EXPECT_EQ(names.records().size(), 3u);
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

TEST_F(Named, AnInsertionRecordsThePathItOpened) {
  const std::string a = t_.document("a", "owls hunt");
  const std::string b = t_.document("b", "mice hide");
  insertDocument(t_.db(), a);
  insertDocument(t_.db(), b);
  EXPECT_EQ(t_.file(DOCNAMESFILE), encodeDocName(0, a) + encodeDocName(10, b));
  EXPECT_EQ(DocumentNames(t_.db().names).tornBytes(), 0);
}

TEST_F(Named, ATornTailIsCutOffBeforeTheNextRecord) {
  insertDocument(t_.db(), t_.document("a", "owls"));
  const std::string whole = t_.file(DOCNAMESFILE);
  t_.dir().write(DOCNAMESFILE, whole + encodeDocName(5, "/torn").substr(0, 9));
  reopen();
  EXPECT_EQ(DocumentNames(t_.db().names).tornBytes(), 9);
  const std::string b = t_.document("b", "mice");
  insertDocument(t_.db(), b);
  EXPECT_EQ(t_.file(DOCNAMESFILE), whole + encodeDocName(5, b));
}

// The write of the record is the fourth of a small document's insertion, after the journal's
// header and magic and the document's text.
TEST_F(Named, AFailedRecordTakesItsDocumentOffTheText) {
  insertDocument(t_.db(), t_.document("a", "owls"));
  const std::string text = t_.file(TEXTFILE), names = t_.file(DOCNAMESFILE);
  io::fault::failWrite(4, io::fault::Action::Fail);
  const InsertOutcome failed = insertDocument(t_.db(), t_.document("b", "mice"));
  io::fault::disarm();
  EXPECT_EQ(failed.status.message(), "cannot write " + t_.dir().file(DOCNAMESFILE) + ": No space left on device\n");
  EXPECT_EQ(failed.document, std::nullopt);
  EXPECT_EQ(t_.file(TEXTFILE), text);
  EXPECT_EQ(t_.file(DOCNAMESFILE), names);
}

TEST_F(Named, WhereDocNamesCanNotBeWrittenDocumentsGoUnnamed) {
  dbclose(t_.db());
  std::remove(t_.dir().file(DOCNAMESFILE).c_str());
  ASSERT_EQ(::mkdir(t_.dir().file(DOCNAMESFILE).c_str(), 0755), 0);
  ASSERT_TRUE(dbopen(t_.db(), t_.dir().path()).ok());
  const InsertOutcome inserted = insertDocument(t_.db(), t_.document("a", "owls hunt mice"));
  EXPECT_TRUE(inserted.status.ok());
  EXPECT_EQ(inserted.words, 3);
  EXPECT_EQ(DocumentNames(t_.db().names).records().size(), 0u);
}

}  // namespace
}  // namespace ftindex
