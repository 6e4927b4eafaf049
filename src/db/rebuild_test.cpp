#include "db/rebuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "db/commands.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::TestDb;

// Documents without TAG bytes, with repeated, capitalised, common and too-long words, so that
// lists grow through several size classes and blocks are freed and reused.
void insertDocuments(TestDb& t, int count) {
  const char* words[] = {"Alpha", "beta", "gamma", "the", "delta", "epsilon", "zeta", "Eta", "theta"};
  for (int d = 0; d < count; ++d) {
    std::string text;
    for (int k = 0; k <= d % 9; ++k) text += std::string(words[(d * 7 + k) % 9]) + " word" + char('a' + d % 26) + " ";
    if (d % 5 == 0) text += std::string(120, 'q');
    insertDocument(t.db(), t.document("doc", text));
  }
  t.output();
}

struct IndexFiles {
  std::string tree;
  std::string postings;
  bool operator==(const IndexFiles&) const = default;
};

IndexFiles indexFiles(const TestDb& t) { return {t.file(BTREEFILE), t.file(POSTINGSFILE)}; }

TEST(Rebuild, GivesTheFilesThatInsertingTheDocumentsInOrderGave) {
  for (int pageSize : {64, 256}) {
    TestDb t(pageSize, 1.5);
    insertDocuments(t, 60);
    const IndexFiles incremental = indexFiles(t);
    const std::string text = t.file(TEXTFILE);

    Result<RebuildProgress> done = rebuildIndex(t.db(), {});
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(done->documents, 60);
    EXPECT_EQ(done->bytes, static_cast<int64_t>(text.size()));
    EXPECT_TRUE(indexFiles(t) == incremental) << "page size " << pageSize;
    EXPECT_EQ(t.file(TEXTFILE), text);
    EXPECT_FALSE(t.dir().exists(std::string(BTREEFILE) + kRebuildSuffix));
    EXPECT_FALSE(t.dir().exists(std::string(POSTINGSFILE) + kRebuildSuffix));
  }
}

TEST(Rebuild, NeedsOnlyTheTextAndReportsEachDocument) {
  TestDb t;
  insertDocuments(t, 12);
  const IndexFiles incremental = indexFiles(t);
  std::remove(t.dir().file(BTREEFILE).c_str());
  std::remove(t.dir().file(POSTINGSFILE).c_str());

  std::vector<RebuildProgress> reports;
  ASSERT_TRUE(rebuildIndex(t.db(), {}, [&](const RebuildProgress& p) { reports.push_back(p); }).ok());
  EXPECT_TRUE(indexFiles(t) == incremental);
  ASSERT_EQ(reports.size(), 13u);  // before each document, and at the end
  EXPECT_EQ(reports[0].bytes, 0);
  EXPECT_EQ(reports[1].documents, 1);
  EXPECT_EQ(reports.back().documents, 12);
  EXPECT_EQ(reports.back().bytes, reports.back().totalBytes);
}

TEST(Rebuild, OfAnEmptyCollectionIsAFreshIndex) {
  TestDb fresh;
  const IndexFiles empty = indexFiles(fresh);
  TestDb t;
  insertDocument(t.db(), t.document("doc", "words"));
  t.db().text().file().truncate(0);
  ASSERT_TRUE(rebuildIndex(t.db(), {}).ok());
  EXPECT_TRUE(indexFiles(t) == empty);
}

// A rebuild that fails leaves the old index as it was and no new file behind.
TEST(Rebuild, ThatFailsChangesNothing) {
  TestDb t;
  insertDocuments(t, 5);
  const IndexFiles before = indexFiles(t);

  // Pages that can't hold the root: the rebuild fails after the new files exist.
  Parms tiny = t.db().parms();
  tiny.PAGESIZE = 10;
  dbclose(t.db());
  Database tinyPages(tiny);
  ASSERT_TRUE(lockDatabase(tinyPages, t.dir().path(), io::DirectoryLock::Kind::Exclusive).ok());
  const Status failed = rebuildIndex(tinyPages, {}).status();
  EXPECT_EQ(failed.code(), Status::Code::Aborted);
  EXPECT_EQ(failed.condition(), Status::Condition::PageTooBig);
  EXPECT_TRUE(indexFiles(t) == before);
  EXPECT_FALSE(t.dir().exists(std::string(BTREEFILE) + kRebuildSuffix));
  EXPECT_FALSE(t.dir().exists(std::string(POSTINGSFILE) + kRebuildSuffix));
}

// The bytes of a TEXTFILE before its first TAG belong to no document (check names them): rebuild
// skips exactly them and indexes every document after them where it lies, giving the index that
// inserting those documents after the same bytes gave. TEXTFILE is left as it was.
TEST(Rebuild, SkipsTheBytesBeforeTheFirstTagAndIndexesTheDocumentsAfterThem) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"the first byte flipped", [](std::string& text) { text[0] = 'x'; }},
      {"the first byte zero", [](std::string& text) { text[0] = '\0'; }},
      {"the first three TAGs gone", [](std::string& text) {
         for (int tags = 0, k = 0; tags < 3; ++k)
           if (text[k] == '\x16') text[k] = 'q', ++tags;
       }},
      {"noise before the first document", [](std::string& text) { text.insert(0, std::string(1000, 'z') + "owls"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDb t(64, 1.5);
    insertDocuments(t, 40);
    std::string text = t.file(TEXTFILE);
    c.damage(text);
    t.db().text().file().truncate(0);
    t.db().text().file().writeAt(0, text.data(), text.size());
    const int64_t skipped = static_cast<int64_t>(text.find('\x16'));

    // The same bytes, then the documents after them inserted one by one.
    TestDb expected(64, 1.5);
    expected.db().text().file().writeAt(0, text.data(), static_cast<size_t>(skipped));
    int documents = 0;
    for (size_t at = skipped; at < text.size(); ++documents) {
      const size_t next = std::min(text.find('\x16', at + 1), text.size());
      ASSERT_TRUE(insertDocument(expected.db(), expected.document("doc", text.substr(at + 1, next - at - 1))).status.ok());
      at = next;
    }
    ASSERT_EQ(expected.file(TEXTFILE), text);

    Result<RebuildProgress> done = rebuildIndex(t.db(), {});
    ASSERT_TRUE(done.ok()) << done.status().toString();
    EXPECT_EQ(done->skipped, skipped);
    EXPECT_EQ(done->documents, documents);
    EXPECT_EQ(done->totalDocuments, documents);
    EXPECT_EQ(done->bytes, static_cast<int64_t>(text.size()) - skipped);
    EXPECT_TRUE(indexFiles(t) == indexFiles(expected));
    EXPECT_EQ(t.file(TEXTFILE), text);
  }
}

// Without any TAG, TEXTFILE holds no document: all of it is skipped and the index is empty.
TEST(Rebuild, OfATextWithoutATagIsAnEmptyIndex) {
  TestDb fresh;
  const IndexFiles empty = indexFiles(fresh);
  TestDb t;
  insertDocuments(t, 5);
  std::string text = t.file(TEXTFILE);
  std::replace(text.begin(), text.end(), '\x16', ' ');
  t.db().text().file().writeAt(0, text.data(), text.size());
  std::vector<RebuildProgress> reports;
  Result<RebuildProgress> done = rebuildIndex(t.db(), {}, [&](const RebuildProgress& p) { reports.push_back(p); });
  ASSERT_TRUE(done.ok()) << done.status().toString();
  EXPECT_EQ(done->skipped, static_cast<int64_t>(text.size()));
  EXPECT_EQ(done->documents, 0);
  EXPECT_EQ(done->bytes, 0);
  EXPECT_EQ(done->totalBytes, 0);
  ASSERT_EQ(reports.size(), 1u);  // only the end
  EXPECT_TRUE(indexFiles(t) == empty);
  EXPECT_EQ(t.file(TEXTFILE), text);
}

}  // namespace
}  // namespace ftindex
