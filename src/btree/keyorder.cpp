#include "btree/keyorder.h"

#include <algorithm>
#include <array>

namespace ftindex {

namespace {

// kScale[k] = 1 / 128^k, with 128^k computed as the product of k factors 128.0, for every k at
// which that product is finite (from there on it is infinite and a byte divided by it is a zero).
// Each is a power of two, so multiplying a byte by it gives exactly the quotient of the byte by
// 128^k.
constexpr int kFiniteScales = 147;
const std::array<double, kFiniteScales> kScale = [] {
  std::array<double, kFiniteScales> scale{};
  double denom = 1.0;
  for (double& s : scale) {
    s = 1.0 / denom;
    denom = denom * 128.0;
  }
  return scale;
}();

}  // namespace

double str2dbl(std::string_view str) {
  double value = 0.0;
  // The terms are exact (a small integer over a power of two): each step rounds once, at the
  // addition, in order from the first byte, which is what makes the value reproducible bit for bit.
  // The bytes from kFiniteScales on add zeros, which leave the sum as it is (it starts at +0 and
  // can't become -0, since x + -x is +0): they are not added at all.
  const size_t n = std::min(str.size(), static_cast<size_t>(kFiniteScales));
  for (size_t k = 0; k < n; ++k) value = value + static_cast<signed char>(str[k]) * kScale[k];
  return value;
}

double strdist(std::string_view str1, std::string_view str2) { return str2dbl(str1) - str2dbl(str2); }

int CompareKeys(std::string_view Key, std::string_view Word) {
  double Difference = strdist(Key, Word);
  if (Difference == 0) return KEYS_EQUAL;
  return Difference < 0 ? KEY_BEFORE : KEY_AFTER;
}

}  // namespace ftindex
