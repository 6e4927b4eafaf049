#include "btree/keyorder.h"

#include <gtest/gtest.h>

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
      {"interest", "interesting", KEYS_EQUAL}, {"computer", "computers", KEYS_EQUAL},
      {"computer", "computing", KEY_BEFORE},   {"comput", "computer", KEY_BEFORE},
      {"", "a", KEY_BEFORE},                   {"b", "ab", KEY_AFTER},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareKeys(c.key, c.word), c.result) << c.key << " vs " << c.word;
    int swapped = c.result == KEYS_EQUAL ? KEYS_EQUAL : 3 - c.result;
    EXPECT_EQ(CompareKeys(c.word, c.key), swapped) << c.word << " vs " << c.key;
  }
}

TEST(KeyOrder, BytesCountAsSignedValues) {
  // 0xff is -1: a key that extends "a" with it sorts before "a".
  EXPECT_EQ(str2dbl("a\xff"), 97.0 - 1.0 / 128.0);
  EXPECT_EQ(CompareKeys("a\xff", "a"), KEY_BEFORE);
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

TEST(KeyOrder, DistanceIsTheDifferenceOfKeyValues) {
  EXPECT_EQ(strdist("b", "a"), 1.0);
  EXPECT_EQ(strdist("a", "ab"), -0.765625);
}

}  // namespace
}  // namespace ftindex
