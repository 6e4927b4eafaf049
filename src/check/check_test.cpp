#include "check/check.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "btree/page.h"
#include "btree/pagestore.h"
#include "db/commands.h"
#include "db/remove.h"
#include "util/le.h"
#include "postings/sizeclass.h"
#include "support/filewords.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::putWord32;
using testing::TestDb;
using testing::word32;

// A word of lower-case letters that no other number gives.
std::string word(unsigned n) {
  std::string w = "w";
  do {
    w += static_cast<char>('a' + n % 26);
    n /= 26;
  } while (n > 0);
  return w;
}

// A database of 40 documents of words drawn from a vocabulary of 300: in 64-byte pages a tree of
// several levels, posting lists of many size classes and free blocks in the small classes. With
// helpers to read and damage its files.
struct Indexed {
  Indexed() : t(64, 1.5) {
    std::mt19937 random(7);
    for (int d = 0; d < 40; ++d) {
      std::string text;
      for (int k = 0; k < 25; ++k) text += word(random() % 300) + " ";
      insertDocument(db(), t.document("doc", text));
    }
    t.output();
  }

  Database& db() { return t.db(); }

  std::vector<std::string> check(bool deep) {
    std::vector<std::string> lines;
    Problems problems([&](const std::string& line) { lines.push_back(line); });
    summary = checkDatabase(db(), deep, problems);
    EXPECT_EQ(summary.problems, lines.size());
    return lines;
  }

  PageHdr page(PAGENO p) {
    std::vector<unsigned char> bytes(db().PAGESIZE());
    db().tree().file().readAt(pageOffset(db().tree(), p), bytes.data(), bytes.size());
    PageHdr page;
    EXPECT_TRUE(decodePage(bytes.data(), bytes.size(), page));
    return page;
  }

  // Writes `page` over its own page as it is, stored counts included.
  void put(const PageHdr& page) {
    std::vector<unsigned char> bytes(db().PAGESIZE());
    encodePage(page, bytes.data(), bytes.size());
    db().tree().file().writeAt(pageOffset(db().tree(), page.PgNum), bytes.data(), bytes.size());
  }

  PAGENO firstLeaf() {
    PAGENO p = 1;
    for (PageHdr pg = page(p); pg.isNonLeaf(); pg = page(p)) p = pg.KeyList[0].PgNum;
    return p;
  }

  PAGENO lastLeaf() {
    PAGENO p = firstLeaf();
    while (page(p).PgNumOfNxtLfPg != NONEXTLEAF) p = page(p).PgNumOfNxtLfPg;
    return p;
  }

  // A leaf entry (its page and position) whose list holds at least `count` documents.
  std::pair<PAGENO, size_t> keyWithList(int count) {
    for (PAGENO p = firstLeaf(); p != NONEXTLEAF; p = page(p).PgNumOfNxtLfPg) {
      PageHdr leaf = page(p);
      for (size_t k = 0; k < leaf.KeyList.size(); ++k)
        if (word32(db().postings().file(), leaf.KeyList[k].Posting) >= count) return {p, k};
    }
    ADD_FAILURE() << "no list of " << count << " documents";
    return {firstLeaf(), 0};
  }

  POSTINGSPTR posting(std::pair<PAGENO, size_t> key) { return page(key.first).KeyList[key.second].Posting; }

  TestDb t;
  CheckSummary summary;
};

bool mentions(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(Check, FindsNothingOnWhatIndexingBuilt) {
  Indexed ix;
  EXPECT_EQ(ix.check(false), std::vector<std::string>{});
  EXPECT_EQ(ix.check(true), std::vector<std::string>{});
  EXPECT_GT(ix.summary.pages, 20);
  EXPECT_EQ(ix.summary.documents, 40);
  EXPECT_EQ(summaryLine(ix.summary).rfind("no problems: ", 0), 0u) << summaryLine(ix.summary);
}

std::vector<std::string> checkLines(Database& db, bool deep) {
  std::vector<std::string> lines;
  Problems problems([&](const std::string& line) { lines.push_back(line); });
  checkDatabase(db, deep, problems);
  return lines;
}

TEST(Check, FindsNothingOnAnEmptyDatabaseNorOnLongWordsEmptyDocumentsAndKeysEqualByValue) {
  TestDb empty;
  EXPECT_EQ(checkLines(empty.db(), true), std::vector<std::string>{});

  TestDb t(64, 2);
  insertDocument(t.db(), t.document("a", "one two " + std::string(40, 'x') + " Interest interesting The"));
  insertDocument(t.db(), t.document("b", ""));
  insertDocument(t.db(), t.document("c", "interesting"));
  EXPECT_EQ(checkLines(t.db(), true), std::vector<std::string>{});
}

// A TAG byte inside a document splits it in two in TEXTFILE. Insert refuses a file that holds
// one, but a byte of TEXTFILE changed to 0x16 (or a database from before insert refused such
// files) has one: the index is sound, but indexing TEXTFILE again would give other
// lists, and the deep check says so.
TEST(Check, DeepCheckSeesThatATagInsideADocumentChangesWhatIndexingGives) {
  TestDb t;
  EXPECT_TRUE(insertDocument(t.db(), t.document("a", "cat , dog")).status.ok());
  t.db().text().file().writeAt(5, "\x16", 1);  // the comma
  EXPECT_EQ(checkLines(t.db(), false), std::vector<std::string>{});
  EXPECT_EQ(checkLines(t.db(), true),
            (std::vector<std::string>{"key \"dog\" (page 1): entry 1 is document 0, indexing TEXTFILE gives 5"}));
}

// A tree read with another page size than it was written with is named, on the first line, with
// the size its pages seem to have.
TEST(Check, SaysFirstWhichPageSizeTheTreeSeemsToHave) {
  TestDb t(64, 1.5);
  for (int d = 0; d < 20; ++d)
    insertDocument(t.db(), t.document("doc", word(d) + " " + word(d + 50) + " " + word(d * 7)));
  dbclose(t.db());
  for (int parms : {128, 96, 32}) {
    t.dir().write(PARMSFILE, std::to_string(parms) + " 1.5\n");
    Database db;
    ASSERT_TRUE(dbopenReadOnly(db, t.dir().path()).ok());
    const std::vector<std::string> lines = checkLines(db, false);
    ASSERT_FALSE(lines.empty()) << parms;
    EXPECT_EQ(lines[0], "B-TREE_FILE: its pages seem to be of 64 bytes, but parms gives a page size of " +
                            std::to_string(parms));
  }
  t.dir().write(PARMSFILE, "64 1.5\n");
  ASSERT_TRUE(dbopen(t.db(), t.dir().path()).ok());
}

TEST(Check, ATornNameRecordIsAProblem) {
  TestDb t;
  insertDocument(t.db(), t.document("a", "cat"));
  const int64_t end = t.db().names().file().size();
  t.db().names().file().writeAt(end, "\x05\0\0\0\x09", 5);
  std::vector<std::string> lines;
  Problems problems([&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(checkDatabase(t.db(), true, problems).problems, 1u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("DOCNAMES: its last 5 bytes, from offset " + std::to_string(end) +
                               ", are not a whole record: a damaged length, or a write",
                           0),
            0u)
      << lines[0];
}

// Every byte of DOCNAMES is guarded: changed anywhere, by any one bit, it gives a problem, whether
// the change lands in the magic, a checksum, a type, a length or a name.
TEST(Check, AnyChangedByteOfDocNamesIsFound) {
  TestDb t;
  for (const char* name : {"a", "b", "c"}) insertDocument(t.db(), t.document(name, std::string("text of ") + name));
  io::MappedFile& names = t.db().names().file();
  const int64_t size = names.size();
  for (int64_t at = 0; at < size; ++at)
    for (int bit = 0; bit < 8; ++bit) {
      unsigned char byte;
      names.readAt(at, &byte, 1);
      const unsigned char changed = byte ^ static_cast<unsigned char>(1 << bit);
      names.writeAt(at, &changed, 1);
      Problems problems;
      EXPECT_GT(checkDatabase(t.db(), false, problems).problems, 0u) << "byte " << at << ", bit " << bit;
      names.writeAt(at, &byte, 1);
    }
}

// A key keeps the spelling of the word that entered it when it was last empty: after removals
// that empty it and insertions that enter it again, the deep check expects just that spelling.
TEST(Check, TheDeepCheckFollowsAKeysSpellingThroughRemovals) {
  TestDb t;
  auto insert = [&](const char* name, const char* text) { return *insertDocument(t.db(), t.document(name, text)).document; };
  const TEXTPTR a = insert("a", "stastasta");
  ASSERT_TRUE(removeDocument(t.db(), a).ok());
  const TEXTPTR b = insert("b", "stastaso");  // the key is empty: it is entered as "stastaso"
  insert("c", "stastasta");
  ASSERT_TRUE(removeDocument(t.db(), b).ok());
  std::vector<std::string> lines;
  Problems problems([&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(checkDatabase(t.db(), true, problems).problems, 0u);
  EXPECT_EQ(lines, std::vector<std::string>{});
}

// A document named again (its file touched, say) and a document removed are no problem.
TEST(Check, RecordsOfADocumentAgainAndRemovalsAreNoProblem) {
  Indexed ix;
  const std::vector<int64_t> starts = documentStarts(ix.db().text());
  ix.db().names().appendDocument({0, {.size = 5, .mtimeNs = 7}, "/touched"});
  ASSERT_TRUE(removeDocument(ix.db(), static_cast<TEXTPTR>(starts[3])).ok());
  ix.db().names().appendDocument({static_cast<TEXTPTR>(starts[3]), {}, "/removed/renamed"});
  EXPECT_EQ(ix.check(true), std::vector<std::string>{});
  EXPECT_EQ(ix.summary.removedDocuments, 1);
}

// Damage done to the files of a healthy database, and a part of the problem line it must give.
struct Damage {
  const char* name;
  std::function<void(Indexed&)> apply;
  const char* expected;
  bool deep = false;  // only the deep check can see it
};

class CheckDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(CheckDamage, IsNamed) {
  Indexed ix;
  GetParam().apply(ix);
  std::vector<std::string> lines = ix.check(GetParam().deep);
  EXPECT_TRUE(mentions(lines, GetParam().expected)) << "problems:\n" << ::testing::PrintToString(lines);
  EXPECT_EQ(summaryLine(ix.summary).find("no problems"), std::string::npos);
  if (GetParam().deep) {
    EXPECT_EQ(ix.check(false), std::vector<std::string>{});
  }
}

// Applies `change` to page `p` and writes it back; `recount` makes its counts agree again.
void changePage(Indexed& ix, PAGENO p, const std::function<void(PageHdr&)>& change, bool recount = true) {
  PageHdr page = ix.page(p);
  change(page);
  if (recount) fillIn(page);
  ix.put(page);
}

const Damage kDamages[] = {
    {"UpperCaseKey", [](Indexed& ix) { changePage(ix, ix.firstLeaf(), [](PageHdr& p) { p.KeyList[0].StoredKey[1] ^= 0x20; }); },
     "is not a word of lower-case letters"},
    {"KeysOutOfOrder",
     [](Indexed& ix) { changePage(ix, ix.firstLeaf(), [](PageHdr& p) { std::swap(p.KeyList[0], p.KeyList[1]); }); },
     "does not sort after the key"},
    {"KeyOutsideItsSubtree",
     [](Indexed& ix) {
       changePage(ix, ix.page(ix.firstLeaf()).PgNumOfNxtLfPg, [](PageHdr& p) { p.KeyList[0].StoredKey = "a"; });
     },
     "lies outside the key range that page"},
    {"ChildPointerOutOfRange", [](Indexed& ix) { changePage(ix, 1, [](PageHdr& p) { p.KeyList[0].PgNum = 999; }); },
     "page 1: child pointer 999 is out of range"},
    {"ChildPointerTwice",
     [](Indexed& ix) { changePage(ix, 1, [](PageHdr& p) { p.KeyList[0].PgNum = p.PtrToFinalRtgPg; }); },
     "reached a second time, from page 1"},
    {"WrongPageNumber", [](Indexed& ix) { putWord32(ix.db().tree().file(), pageOffset(ix.db().tree(), 2) + 1, 7); },
     "page 2: stores page number 7"},
    {"NumBytesDisagrees", [](Indexed& ix) { changePage(ix, ix.firstLeaf(), [](PageHdr& p) { ++p.NumBytes; }, false); },
     "NumBytes is"},
    {"FillDamaged", [](Indexed& ix) { ix.db().tree().file().writeAt(ix.db().PAGESIZE() - 1, "x", 1); },
     "page 1: byte 63 is 0x78, the fill after the entries must be '0'"},
    {"TooManyKeys", [](Indexed& ix) { changePage(ix, ix.firstLeaf(), [](PageHdr& p) { p.NumKeys = 1000; }, false); },
     "does not decode"},
    {"TypeByte", [](Indexed& ix) { ix.db().tree().file().writeAt(pageOffset(ix.db().tree(), 2), "X", 1); },
     "page 2: type byte 0x58 is neither 'L' nor 'N'"},
    {"TreeCutInsideAPage", [](Indexed& ix) { ix.db().tree().file().truncate(ix.db().tree().file().size() - 10); },
     "is not a whole number of 64-byte pages"},
    {"TreeCutByTwoPages", [](Indexed& ix) { ix.db().tree().file().truncate(ix.db().tree().file().size() - 128); },
     "is out of range"},
    {"LeafChainSkips",
     [](Indexed& ix) {
       PAGENO second = ix.page(ix.firstLeaf()).PgNumOfNxtLfPg;
       changePage(ix, ix.firstLeaf(), [&](PageHdr& p) { p.PgNumOfNxtLfPg = ix.page(second).PgNumOfNxtLfPg; });
     },
     "next-leaf pointer is"},
    {"LeafChainDoesNotEnd", [](Indexed& ix) { changePage(ix, ix.lastLeaf(), [](PageHdr& p) { p.PgNumOfNxtLfPg = 2; }); },
     "the last leaf's must be -3"},
    {"PostingOutsideTheFile",
     [](Indexed& ix) { changePage(ix, ix.firstLeaf(), [](PageHdr& p) { p.KeyList[0].Posting = 1 << 30; }); },
     "posting offset 1073741824 is not a block of POSTINGSFILE"},
    {"PostingInTheHeader", [](Indexed& ix) { changePage(ix, ix.firstLeaf(), [](PageHdr& p) { p.KeyList[0].Posting = 8; }); },
     "posting offset 8 is not a block"},
    {"CountZero", [](Indexed& ix) { putWord32(ix.db().postings().file(), ix.posting(ix.keyWithList(1)), 0); },
     "holds count 0, not the size of a list"},
    {"BlockPastTheEnd", [](Indexed& ix) { putWord32(ix.db().postings().file(), ix.posting(ix.keyWithList(1)), 5000); },
     "runs past the end of POSTINGSFILE"},
    {"TwoKeysOneBlock",
     [](Indexed& ix) { changePage(ix, ix.firstLeaf(), [](PageHdr& p) { p.KeyList[1].Posting = p.KeyList[0].Posting; }); },
     "overlaps the block at"},
    {"PostingsEndInsideAWord",
     [](Indexed& ix) { ix.db().postings().file().writeAt(ix.db().postings().file().size(), "\0\0\0", 3); },
     "is not its 400-byte header and a whole number of 4-byte words"},
    {"FreeChainLoops",
     [](Indexed& ix) {
       int32_t head = word32(ix.db().postings().file(), 0);
       ASSERT_NE(head, EmptyList);
       putWord32(ix.db().postings().file(), head, head);
     },
     "is on a free list already: the chain loops"},
    {"FreeChainLeavesTheFile", [](Indexed& ix) { putWord32(ix.db().postings().file(), 4, 1 << 30); },
     "free list of class 1: link 1073741824 in the header is not a block"},
    {"FreeBlockInUse",
     [](Indexed& ix) {
       POSTINGSPTR block = ix.posting(ix.keyWithList(1));
       int cls = sizeClass(ix.db().LISTSIZE(), word32(ix.db().postings().file(), block));
       putWord32(ix.db().postings().file(), 4 * cls, block);
     },
     "overlaps the block at"},
    {"PostingInsideADocument",
     [](Indexed& ix) {
       POSTINGSPTR block = ix.posting(ix.keyWithList(1));
       putWord32(ix.db().postings().file(), block + 4, word32(ix.db().postings().file(), block + 4) + 3);
     },
     "is not the start of a document in TEXTFILE"},
    {"ListDescends",
     [](Indexed& ix) {
       POSTINGSPTR block = ix.posting(ix.keyWithList(2));
       int32_t first = word32(ix.db().postings().file(), block + 4);
       putWord32(ix.db().postings().file(), block + 4, word32(ix.db().postings().file(), block + 8));
       putWord32(ix.db().postings().file(), block + 8, first);
     },
     "document offsets descend at entry 2"},
    {"TextWithoutTag", [](Indexed& ix) { ix.db().text().file().writeAt(0, "x", 1); }, "TEXTFILE: byte 0 is not a TAG"},
    {"ListNamesAnotherDocument",
     [](Indexed& ix) {
       POSTINGSPTR block = ix.posting(ix.keyWithList(1));
       putWord32(ix.db().postings().file(), block + 4, 0);  // the first document, which every list may name
     },
     "is document 0, indexing TEXTFILE gives", true},
    {"ListLosesItsLastEntry",
     [](Indexed& ix) {
       POSTINGSPTR block = ix.posting(ix.keyWithList(2));
       putWord32(ix.db().postings().file(), block, word32(ix.db().postings().file(), block) - 1);
     },
     "documents in its list, indexing TEXTFILE gives", true},
    {"NameOfNoDocument", [](Indexed& ix) { ix.db().names().appendDocument({3, {}, "/x"}); },
     "DOCNAMES: record 41 names \"/x\" for offset 3, where no document of TEXTFILE starts"},
    {"RemovalOfNoDocument", [](Indexed& ix) { ix.db().names().appendRemoval(3); },
     "DOCNAMES: record 41 removes offset 3, where no document of TEXTFILE starts"},
    {"ListedThoughRemoved", [](Indexed& ix) { ix.db().names().appendRemoval(0); },
     "entry 1 is document 0, which DOCNAMES marks removed"},
    {"NamesOutOfOrder",
     [](Indexed& ix) {
       // The first two documents named afresh, the second first.
       const std::vector<int64_t> starts = documentStarts(ix.db().text());
       ix.db().names().file().truncate(kDocRecordsMagic.size());
       ix.db().names() = NameStore(std::move(ix.db().names().file()));
       ix.db().names().appendDocument({static_cast<TEXTPTR>(starts[1]), {}, "/second"});
       ix.db().names().appendDocument({0, {}, "/first"});
     },
     "DOCNAMES: record 2 names document 0 after document"},
    {"NameRecordDamaged",
     [](Indexed& ix) {
       const int64_t third = DocumentNames(ix.db().names()).records()[2].offset;
       ix.db().names().file().writeAt(third + kNameRecordHeaderSize + 1, "?", 1);  // within its TEXTPTR
     },
     "DOCNAMES: damaged record at offset "},
    {"NamesMagicDamaged", [](Indexed& ix) { ix.db().names().file().writeAt(1, "?", 1); },
     "DOCNAMES: damaged record at offset 0: a record whose name is longer than any name"},
    {"DocumentNeverIndexed", [](Indexed& ix) { ix.db().text().file().writeAt(ix.db().text().file().size(), "\x16zebra", 6); },
     "word \"zebra\": in 1 documents of TEXTFILE, missing from the index", true},
};

INSTANTIATE_TEST_SUITE_P(Files, CheckDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return info.param.name; });

// The four files of a database as bytes, to damage at random and put back.
struct Snapshot {
  explicit Snapshot(Database& db) : files{&db.tree().file(), &db.postings().file(), &db.text().file(), &db.names().file()} {
    for (int i = 0; i < 4; ++i) {
      bytes[i].resize(files[i]->size());
      files[i]->readAt(0, bytes[i].data(), bytes[i].size());
    }
  }
  void restore() {
    for (int i = 0; i < 4; ++i) {
      files[i]->truncate(0);
      files[i]->writeAt(0, bytes[i].data(), bytes[i].size());
    }
  }
  io::MappedFile* files[4];
  std::string bytes[4];
};

// Whatever the damage, the check ends with a count of problems: no crash, no overrun (under the
// sanitizers), no Fatal, no endless loop.
TEST(Check, SurvivesRandomDamage) {
  Indexed ix;
  Snapshot original(ix.db());
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    original.restore();
    io::MappedFile& file = *original.files[random() % 4];
    int64_t size = file.size();
    for (int flips = 1 + random() % 8; flips > 0 && size > 0; --flips) {
      // A random byte, or a word that could pass for a page number, an offset or a count.
      unsigned char bytes[4];
      io::put32(bytes, random() % 2 ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % (size + 8)) - 4);
      file.writeAt(random() % size, bytes, random() % 2 ? 1 : 4);
    }
    if (random() % 4 == 0 && size > 0) file.truncate(random() % size);
    Problems problems;
    EXPECT_NO_THROW(checkDatabase(ix.db(), true, problems)) << "round " << round;
  }
}

}  // namespace
}  // namespace ftindex
