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

TEST(KeyOrder, DistanceIsTheDifferenceOfKeyValues) {
  EXPECT_EQ(strdist("b", "a"), 1.0);
  EXPECT_EQ(strdist("a", "ab"), -0.765625);
}

// The key value as the division of each byte by the growing power of 128 defines it, to which the
// table of inverse powers must agree bit for bit, past the point where the power overflows too.
double quotientSum(std::string_view str) {
  double value = 0.0, denom = 1.0;
  for (char ch : str) {
    value = value + static_cast<signed char>(ch) / denom;
    denom = denom * 128.0;
  }
  return value;
}

TEST(KeyOrder, KeyValuesAreTheSumOfTheQuotientsBitForBit) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> length(0, 300), byte(1, 255), letter('a', 'z');
  for (int n = 0; n < 20000; ++n) {
    std::string s(length(rng), '\0');
    const bool letters = n % 2 == 0;
    for (char& c : s) c = static_cast<char>(letters ? letter(rng) : byte(rng));
    const double expected = quotientSum(s), got = str2dbl(s);
    EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << "length " << s.size();
  }
}

}  // namespace
}  // namespace ftindex
