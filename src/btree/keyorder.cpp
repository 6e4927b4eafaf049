#include "btree/keyorder.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace ftindex {
namespace {

// 128^-k, the weight of a key's k-th byte, as dividing by 128^k gives it: exact powers of two up
// to the 146th byte; past it 128^k overflows to infinity and the quotient is zero. Multiplying by
// these is exact too, and much cheaper than dividing, so the values stay the same bit for bit.
constexpr size_t kWeightedBytes = 147;
constexpr std::array<double, kWeightedBytes + 1> kByteWeights = [] {
  std::array<double, kWeightedBytes + 1> weights{};
  double weight = 1.0;
  for (size_t k = 0; k < kWeightedBytes; ++k, weight /= 128.0) weights[k] = weight;
  return weights;  // weights[kWeightedBytes] stays 0
}();

}  // namespace

double str2dbl(std::string_view str) {
  // The first seven bytes sum exactly (SearchKey::prefixOf); from there each step rounds once,
  // at the addition, which is what makes the value reproducible bit for bit.
  constexpr size_t exact = SearchKey::kExactBytes;
  double value = static_cast<double>(SearchKey::prefixOf(str)) * kByteWeights[exact - 1];
  for (size_t k = exact; k < str.size(); ++k)
    value = value + static_cast<signed char>(str[k]) * kByteWeights[std::min(k, kWeightedBytes)];
  return value;
}

double strdist(std::string_view str1, std::string_view str2) { return str2dbl(str1) - str2dbl(str2); }

SearchKey::SearchKey(std::string_view key, KeyOrder order) : order_(order) {
  if (order == KeyOrder::ByBytes) {
    bytePrefix_ = bytePrefixOf(key);
    bytes_ = key;
  } else {
    prefix_ = prefixOf(key);
    value_ = str2dbl(key);
  }
}

int CompareKeys(std::string_view Key, std::string_view Word) {
  double Difference = strdist(Key, Word);
  if (Difference == 0) return kKeysEqual;
  return Difference < 0 ? kKeyBefore : kKeyAfter;
}

int CompareKeys(KeyOrder order, std::string_view Key, std::string_view Word) {
  if (order == KeyOrder::ByKeyValue) return CompareKeys(Key, Word);
  const int sign = compareBytes(Key, Word);
  return sign == 0 ? kKeysEqual : sign < 0 ? kKeyBefore : kKeyAfter;
}

}  // namespace ftindex
