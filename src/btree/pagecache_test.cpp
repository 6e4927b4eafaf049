#include "btree/pagecache.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "btree/insert.h"
#include "btree/keyorder.h"
#include "btree/pagefile.h"
#include "btree/search.h"
#include "common/commandscope.h"
#include "support/pages.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::child;
using testing::describe;
using testing::entry;
using testing::leafPage;
using testing::nonLeafPage;
using testing::TestDb;

// What FetchPage reads back once `page` is written.
PageHdr writtenAndRead(const PageHdr& page) {
  std::vector<unsigned char> buf(256);
  encodePage(page, buf.data(), buf.size());
  PageHdr read;
  EXPECT_TRUE(decodePage(buf.data(), buf.size(), read));
  return read;
}

// Every field, the ones a page's kind does not store included.
std::string everyField(const PageHdr& p) {
  std::string s = describe(p) + format(" | next %d final %d:", p.PgNumOfNxtLfPg, p.PtrToFinalRtgPg);
  for (const KeyRecord& e : p.KeyList) s += format(" %d/%d", e.PgNum, e.Posting);
  return s;
}

TEST(AsStored, HoldsWhatReadingTheWrittenPageGives) {
  PageHdr leaf = leafPage(3, {entry("cat", 400), entry("dog", 408)}, 2);
  leaf.PtrToFinalRtgPg = 77;           // not stored in a leaf
  leaf.KeyList[1].PgNum = 5;           // nor a child in a leaf entry
  PageHdr nonLeaf = nonLeafPage(1, {child(3, "dog")}, 2);
  nonLeaf.PgNumOfNxtLfPg = 9;          // not stored in a non-leaf
  nonLeaf.KeyList[0].Posting = 1234;   // nor a posting in its entries
  for (PageHdr page : {leaf, nonLeaf}) {
    const std::string expected = everyField(writtenAndRead(page));
    EXPECT_EQ(everyField(asStored(std::move(page))), expected);
  }
}

// A leaf of `n` whose entries take about 20 KB, so that a hundred of them fill the cache.
PageHdr largeLeaf(PAGENO n) {
  std::vector<KeyRecord> entries;
  for (int k = 0; k < 64; ++k) entries.push_back(entry(std::string(300, static_cast<char>('a' + k % 26)), n));
  return leafPage(n, std::move(entries));
}

TEST(PageCacheMemory, APagePastTheBudgetStartsAfreshWithItselfAlone) {
  PageCache cache;
  PAGENO n = 1;
  for (; cache.find(1) != nullptr || n == 1; ++n) {
    ASSERT_LT(n, 1000) << "the budget never ran out";
    EXPECT_EQ(describe(cache.keep(largeLeaf(n)).page), describe(largeLeaf(n)));
  }
  const PAGENO last = n - 1;  // the page whose keeping dropped the others
  ASSERT_NE(cache.find(last), nullptr);
  EXPECT_EQ(describe(cache.find(last)->page), describe(largeLeaf(last)));
  for (PAGENO k = 1; k < last; ++k) EXPECT_EQ(cache.find(k), nullptr) << k;
  cache.keep(largeLeaf(1));
  EXPECT_NE(cache.find(1), nullptr);
  EXPECT_NE(cache.find(last), nullptr) << "the fresh start keeps what comes after it";
}

// Page `n`: a leaf when n is odd, else a non-leaf, every stored field and key told by `salt`.
PageHdr mixedPage(PAGENO n, int salt) {
  const std::string key(1 + salt % 20, static_cast<char>('a' + salt % 26));
  if (n % 2) return leafPage(n, {entry(key, n + salt), entry(key + "z", n + salt + 1)}, n + salt);
  return nonLeafPage(n, {child(n + salt, key)}, n + salt + 1);
}

TEST(PageCacheMemory, ClearDropsEveryPageAndTheMemoryServesTheNextPages) {
  PageCache cache;
  for (PAGENO n = 1; n <= 300; ++n) cache.keep(mixedPage(n, 1));
  cache.clear();
  for (PAGENO n = 1; n <= 300; ++n) ASSERT_EQ(cache.find(n), nullptr) << n;
  // In the reverse order, each page lands in a record that held a page of the other kind, and
  // every field is the new page's.
  for (PAGENO n = 300; n >= 1; --n) {
    const PageHdr page = mixedPage(n, 7);
    const CachedPage& kept = cache.keepFilled(n, [&](PageHdr& into) {
      std::vector<unsigned char> buf(256);
      encodePage(page, buf.data(), buf.size());
      ASSERT_TRUE(decodePage(buf.data(), buf.size(), into));
    });
    EXPECT_EQ(everyField(kept.page), everyField(writtenAndRead(page))) << n;
    EXPECT_EQ(kept.keyValue(0), str2dbl(page.KeyList[0].StoredKey));
  }
}

TEST(PageCacheMemory, AFillThatFailsKeepsNothingUnderItsNumber) {
  PageCache cache;
  cache.keep(leafPage(7, {entry("cat", 1)}));
  EXPECT_THROW(cache.keepFilled(7, [](PageHdr&) { throw std::runtime_error("damaged"); }), std::runtime_error);
  EXPECT_EQ(cache.find(7), nullptr);
  cache.forget(7);
  EXPECT_EQ(describe(cache.keep(leafPage(7, {entry("dog", 2)})).page), describe(leafPage(7, {entry("dog", 2)})));
}

// A tree of more than one level at page size 64, so that a descent reads several pages.
class SmallTree : public ::testing::Test {
 protected:
  SmallTree() : t(64, 1.5) {
    for (const char* w : {"ant", "bee", "cat", "dog", "eel", "fox", "gnu", "hen", "ibis", "jay", "kiwi", "lark"})
      InsertTree(t.db(), w, 0);
  }
  uint64_t fetched() { return t.db().pagesFetched; }
  TestDb t;
};

TEST_F(SmallTree, ACommandReadsEachPageOnceAndTheNextReadsThemAgain) {
  uint64_t before = fetched();
  treesearch(t.db(), 1, "ant");
  const uint64_t depth = fetched() - before;
  ASSERT_GE(depth, 2u);
  {
    CommandScope command(t.db());
    before = fetched();
    EXPECT_NE(treesearch(t.db(), 1, "ant"), KEYNOTFOUND);
    EXPECT_NE(treesearch(t.db(), 1, "ant"), KEYNOTFOUND);
    EXPECT_EQ(fetched() - before, depth) << "the second descent read nothing";
  }
  before = fetched();
  treesearch(t.db(), 1, "ant");
  EXPECT_EQ(fetched() - before, depth) << "nothing outlives the command";
}

TEST_F(SmallTree, AWrittenPageIsKeptAsTheFileHoldsIt) {
  CommandScope command(t.db());
  InsertTree(t.db(), "aardvark", 6);  // rewrites the leftmost leaf
  const uint64_t before = fetched();
  PageHdr page = FetchPage(t.db(), 1);
  while (page.isNonLeaf()) page = FetchPage(t.db(), page.KeyList.front().PgNum);
  EXPECT_EQ(fetched(), before) << "the path to the leaf written came from the cache";
  EXPECT_EQ(page.KeyList.front().StoredKey, "aardvark");
  t.db().tuning.keepPages = false;
  EXPECT_EQ(describe(FetchPage(t.db(), page.PgNum)), describe(page)) << "as the file holds it";
}

TEST_F(SmallTree, WithoutKeepingPagesEveryDescentReads) {
  t.db().tuning.keepPages = false;
  CommandScope command(t.db());
  uint64_t before = fetched();
  treesearch(t.db(), 1, "ant");
  const uint64_t depth = fetched() - before;
  before = fetched();
  treesearch(t.db(), 1, "ant");
  EXPECT_EQ(fetched() - before, depth);
}

}  // namespace
}  // namespace ftindex
