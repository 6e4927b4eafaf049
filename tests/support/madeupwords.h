// Words that no dictionary holds, made from syllables, so that tests control which words repeat.
#pragma once

#include <cstdint>
#include <string>

namespace ftindex::testing {

// The word of `syllables` syllables that number `n` spells in base 12.
inline std::string madeUpWord(uint32_t n, int syllables) {
  static const char* kSyllables[] = {"ka", "lo", "mi", "nu", "pe", "ra", "so", "ti", "vu", "ze", "bri", "sta"};
  std::string word;
  for (int k = 0; k < syllables; ++k, n /= 12) word += kSyllables[n % 12];
  return word;
}

}  // namespace ftindex::testing
