#include "btree/routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "btree/keyorder.h"
#include "btree/treesearch.h"
#include "support/pages.h"

namespace ftindex {
namespace {

using testing::child;
using testing::nonLeafPage;
using testing::pageImage;

constexpr int kPageSize = 256;

// A page as it lies in the file, and a reader of it whose form is known, as a descent holds one.
struct StoredPage {
  explicit StoredPage(const PageHdr& page) : bytes(pageImage(page, kPageSize)) {}
  PageReader reader() const {
    PageReader page(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    page.trustForm();
    return page;
  }
  std::string bytes;
};

std::string randomWord(std::mt19937& rng) {
  std::uniform_int_distribution<int> length(1, 11), letter('a', 'z');
  std::string word(length(rng), 'a');
  for (char& c : word) c = static_cast<char>(letter(rng));
  return word;
}

// A non-leaf page of `n` separators drawn at random, strictly ascending by key value.
PageHdr randomNonLeaf(std::mt19937& rng, int n, PAGENO num) {
  std::vector<std::string> keys;
  while (static_cast<int>(keys.size()) < n) {
    keys.push_back(randomWord(rng));
    std::sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return str2dbl(a) < str2dbl(b); });
    keys.erase(std::unique(keys.begin(), keys.end(), [](auto& a, auto& b) { return str2dbl(a) == str2dbl(b); }),
               keys.end());
  }
  std::vector<KeyRecord> entries;
  for (const std::string& key : keys) entries.push_back(child(100 + static_cast<PAGENO>(entries.size()), key));
  return nonLeafPage(num, std::move(entries), 99);
}

TEST(Routes, GiveTheChildThePageGivesFromTheSecondPassingOn) {
  std::mt19937 rng(5);
  for (int n : {0, 1, 2, 7, 12, 17}) {
    SCOPED_TRACE(n);
    const PageHdr page = randomNonLeaf(rng, n, 4);
    const StoredPage stored(page);
    Routes routes;
    EXPECT_FALSE(routes.pass(stored.reader()));
    EXPECT_FALSE(routes.find(4));
    const Routes::Route route = routes.pass(stored.reader());
    ASSERT_TRUE(route);
    EXPECT_TRUE(routes.find(4));
    // Every separator, its neighbours in key value, and words at random.
    std::vector<std::string> probes = {"", "a", "zzzzzzzzzzzz"};
    for (const KeyRecord& e : page.KeyList) {
      probes.push_back(e.StoredKey);
      probes.push_back(e.StoredKey + "a");
      probes.push_back(e.StoredKey.substr(0, e.StoredKey.size() - 1));
    }
    for (int k = 0; k < 300; ++k) probes.push_back(randomWord(rng));
    for (const std::string& probe : probes)
      EXPECT_EQ(route.childFor(SearchKey(probe, KeyOrder::ByKeyValue).value()), FindPageNumOfChild(stored.reader(), SearchKey(probe, KeyOrder::ByKeyValue)))
          << probe;
  }
}

// In byte order a route decides by the keys' first eight bytes, and a key that shares those of an
// entry is left to the page: whatever it answers, it is the page's child or none. Keys here share
// long prefixes and hold bytes of every value, NUL and 0xff among them.
TEST(Routes, InByteOrderGiveThePagesChildOrLeaveItToThePage) {
  std::mt19937 rng(8);
  const std::string pieces[] = {"inter", "national", std::string("\0", 1), "\xff", "\xc3\xa9", "a", "z"};
  const auto randomKey = [&] {
    std::string key;
    for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) key += pieces[rng() % std::size(pieces)];
    return key;
  };
  for (int n : {1, 3, 9, 14}) {
    SCOPED_TRACE(n);
    std::vector<std::string> keys;
    for (int k = 0; k < n; ++k) keys.push_back(randomKey());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::vector<KeyRecord> entries;
    for (const std::string& key : keys) entries.push_back(child(100 + static_cast<PAGENO>(entries.size()), key));
    const StoredPage stored(nonLeafPage(4, std::move(entries), 99));
    Routes routes(KeyOrder::ByBytes);
    routes.pass(stored.reader());
    const Routes::Route route = routes.pass(stored.reader());
    ASSERT_TRUE(route);
    int decided = 0;
    for (int k = 0; k < 400; ++k) {
      const std::string probe = k < static_cast<int>(keys.size()) ? keys[k] : randomKey();
      const SearchKey key(probe, KeyOrder::ByBytes);
      const PAGENO fromRoute = route.childFor(key);
      if (fromRoute == 0) continue;
      ++decided;
      EXPECT_EQ(fromRoute, FindPageNumOfChild(stored.reader(), key)) << ::testing::PrintToString(probe);
    }
    EXPECT_GT(decided, 100);
  }
}

TEST(Routes, KeepNoPageWhoseEntriesDoNotAscendNorOneNumberedPastTheBound) {
  const PageHdr cases[] = {
      nonLeafPage(3, {child(5, "fox"), child(6, "dog")}, 7),
      // The same key value twice: only the first eight letters count.
      nonLeafPage(3, {child(5, "interest"), child(6, "interesting")}, 7),
      nonLeafPage(static_cast<PAGENO>(Routes::kMostPages), {child(5, "dog")}, 7),
  };
  for (const PageHdr& page : cases) {
    SCOPED_TRACE(page.PgNum);
    const StoredPage stored(page);
    Routes routes;
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(routes.pass(stored.reader())) << k;
    EXPECT_FALSE(routes.find(page.PgNum));
    EXPECT_EQ(routes.keptBytes(), 0u);
  }
}

TEST(Routes, AForgottenRouteIsKeptAgainFromThePageAsItIsThen) {
  const StoredPage before(nonLeafPage(2, {child(5, "dog")}, 6));
  const StoredPage after(nonLeafPage(2, {child(8, "eel")}, 9));
  Routes routes;
  routes.pass(before.reader());
  ASSERT_TRUE(routes.pass(before.reader()));
  routes.forget(2);
  EXPECT_FALSE(routes.find(2));
  const Routes::Route route = routes.pass(after.reader());  // passed before: kept at once
  ASSERT_TRUE(route);
  EXPECT_EQ(route.childFor(SearchKey("dog", KeyOrder::ByKeyValue).value()), 8);
  EXPECT_EQ(route.childFor(SearchKey("fox", KeyOrder::ByKeyValue).value()), 9);

  routes.forgetAll();
  EXPECT_FALSE(routes.find(2));
  EXPECT_FALSE(routes.pass(after.reader()));
  EXPECT_TRUE(routes.pass(after.reader()));
}

TEST(Routes, RoomStaysBoundedThroughEveryChange) {
  // Each change of a page leaves its old route behind as room lost: the routes are forgotten
  // before that room outgrows what stands.
  std::mt19937 rng(9);
  const StoredPage stored(randomNonLeaf(rng, 17, 3));
  Routes routes;
  size_t most = 0;
  for (int k = 0; k < 100000; ++k) {
    routes.forget(3);
    routes.pass(stored.reader());
    most = std::max(most, routes.keptBytes());
  }
  EXPECT_TRUE(routes.find(3));
  EXPECT_LE(most, 2 * routes.standingBytes() + 64 * 1024 + 512);
}

}  // namespace
}  // namespace ftindex
