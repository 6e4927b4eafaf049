// The key order of the B+-tree.
//
// Every key maps to a double, its key value v(s) = sum of s[k] * 128^-k over its bytes, each byte
// taken as a signed 8-bit value and accumulated from left to right with one rounding per addition.
// Keys compare by key value alone, so only about the first eight characters of a word take part in
// ordering and equality: "interest" and "interesting" are the same key. This order fixes the
// layout of every stored page and must never change.
#pragma once

#include <string_view>

namespace ftindex {

// The key value of `str`.
double str2dbl(std::string_view str);

// str2dbl(str1) - str2dbl(str2): the distance between two words.
double strdist(std::string_view str1, std::string_view str2);

// Results of CompareKeys.
inline constexpr int KEYS_EQUAL = 0;
inline constexpr int KEY_BEFORE = 1;  // the first key sorts before the second
inline constexpr int KEY_AFTER = 2;   // the first key sorts after the second

// Compares `Key` with `Word` by key value: KEYS_EQUAL, KEY_BEFORE or KEY_AFTER.
int CompareKeys(std::string_view Key, std::string_view Word);

}  // namespace ftindex
