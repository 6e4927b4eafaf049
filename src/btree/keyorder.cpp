#include "btree/keyorder.h"

namespace ftindex {

double str2dbl(std::string_view str) {
  double value = 0.0;
  double denom = 1.0;
  for (char ch : str) {
    // The quotient is exact (a small integer over a power of two): each step rounds once, at the
    // addition, which is what makes the value reproducible bit for bit.
    value = value + static_cast<signed char>(ch) / denom;
    denom = denom * 128.0;
  }
  return value;
}

double strdist(std::string_view str1, std::string_view str2) { return str2dbl(str1) - str2dbl(str2); }

int CompareKeys(std::string_view Key, std::string_view Word) {
  double Difference = strdist(Key, Word);
  if (Difference == 0) return KEYS_EQUAL;
  return Difference < 0 ? KEY_BEFORE : KEY_AFTER;
}

}  // namespace ftindex
