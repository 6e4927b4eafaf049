#include "btree/keyorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

namespace ftindex {
namespace {

TEST(KeyOrder, KeyValuesOfShortWords) {
  EXPECT_EQ(str2dbl("a"), 97.0);
  EXPECT_EQ(str2dbl("b"), 98.0);
  EXPECT_EQ(str2dbl("ab"), 97.765625);
  EXPECT_EQ(str2dbl(""), 0.0);
}

TEST(KeyOrder, OnlyAboutEightCharactersCount) {
  struct Case {
    const char* key;
    const char* word;
    int result;
  };
  const Case cases[] = {
      {"interest", "interesting", kKeysEqual}, {"computer", "computers", kKeysEqual},
      {"computer", "computing", kKeyBefore},   {"comput", "computer", kKeyBefore},
      {"", "a", kKeyBefore},                   {"b", "ab", kKeyAfter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareKeys(c.key, c.word), c.result) << c.key << " vs " << c.word;
    int swapped = c.result == kKeysEqual ? kKeysEqual : 3 - c.result;
    EXPECT_EQ(CompareKeys(c.word, c.key), swapped) << c.word << " vs " << c.key;
  }
}

TEST(KeyOrder, BytesCountAsSignedValues) {
  // 0xff is -1: a key that extends "a" with it sorts before "a".
  EXPECT_EQ(str2dbl("a\xff"), 97.0 - 1.0 / 128.0);
  EXPECT_EQ(CompareKeys("a\xff", "a"), kKeyBefore);
}

// The key value as defined: each byte divided by 128^k, added left to right.
double dividedSum(const std::string& str) {
  double value = 0.0, denom = 1.0;
  for (char ch : str) {
    value = value + static_cast<signed char>(ch) / denom;
    denom = denom * 128.0;
  }
  return value;
}

TEST(KeyOrder, KeyValuesAreTheDefinedSumBitForBit) {
  // Stored pages depend on every bit: any bytes, and keys long enough for 128^k to overflow.
  std::mt19937 rng(7);
  for (int trial = 0; trial < 2000; ++trial) {
    std::string key(rng() % 200, '\0');
    for (char& c : key) c = static_cast<char>(trial % 2 ? 'a' + rng() % 26 : rng() % 256);
    const double expected = dividedSum(key), got = str2dbl(key);
    EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << "length " << key.size();
  }
}

// A search key's comparisons agree with CompareKeys for any bytes: keys that differ early, keys
// whose first seven bytes are close as an integer (where the later bytes decide), and long tails
// of extreme bytes that move a key value as far as it can move.
TEST(KeyOrder, ASearchKeyComparesAsKeyValuesDo) {
  std::mt19937 rng(11);
  const char extremes[] = {'\x7f', '\x80', '\0', 'a', 'z'};
  auto randomKey = [&](int kind) {
    std::string key(rng() % 16, '\0');
    for (char& c : key) {
      switch (kind) {
        case 0: c = static_cast<char>('a' + rng() % 3); break;  // few letters: many near and equal keys
        case 1: c = static_cast<char>(rng() % 256); break;
        default: c = extremes[rng() % 5]; break;
      }
    }
    if (rng() % 4 == 0) key += std::string(rng() % 120, extremes[rng() % 5]);
    return key;
  };
  for (int trial = 0; trial < 200000; ++trial) {
    const int kind = trial % 3;
    const std::string a = randomKey(kind);
    std::string b = rng() % 2 ? randomKey(kind) : a;
    if (b.size() > 6 && rng() % 2) b[6] = static_cast<char>(b[6] + static_cast<int>(rng() % 9) - 4);  // prefixes a few apart
    const int want = CompareKeys(b, a);
    // Read in place as a page holds it, with more bytes after it, and as a key on its own.
    const std::string page = b + std::string(8, static_cast<char>(rng() % 256));
    for (int got : {SearchKey(a, KeyOrder::ByKeyValue).compareStored(b), SearchKey(a, KeyOrder::ByKeyValue).compareStored(std::string_view(page).substr(0, b.size()), page.size())}) {
      const int asResult = got == 0 ? kKeysEqual : got < 0 ? kKeyBefore : kKeyAfter;
      ASSERT_EQ(asResult, want) << "trial " << trial;
    }
  }
  // The closest the prefixes can be while their gap alone decides, with the tails pulling apart.
  for (int gap = -6; gap <= 6; ++gap)
    for (char tailA : extremes)
      for (char tailB : extremes) {
        std::string a = "mmmmmmm" + std::string(120, tailA), b = a;
        b[6] = static_cast<char>('m' + gap);
        std::fill(b.begin() + 7, b.end(), tailB);
        const int got = SearchKey(a, KeyOrder::ByKeyValue).compareStored(b);
        EXPECT_EQ(got == 0 ? kKeysEqual : got < 0 ? kKeyBefore : kKeyAfter, CompareKeys(b, a)) << gap;
      }
  EXPECT_EQ(SearchKey("interesting", KeyOrder::ByKeyValue).compareStored("interest"), 0);
  EXPECT_LT(SearchKey("computing", KeyOrder::ByKeyValue).compareStored("computer"), 0);
  EXPECT_GT(SearchKey("a", KeyOrder::ByKeyValue).compareStored("a\x01"), 0);
}

TEST(KeyOrder, DistanceIsTheDifferenceOfKeyValues) {
  EXPECT_EQ(strdist("b", "a"), 1.0);
  EXPECT_EQ(strdist("a", "ab"), -0.765625);
}

}  // namespace
}  // namespace ftindex
