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

// `opening`, then a made-up word of three syllables for each number from `from` up to `to`, a
// line of eight words each: odd ones of the first `frequent` words, so that they repeat (common
// words among them), even ones of 20,000, mostly rare. The same for the same `seed`.
inline std::string madeUpDocument(std::string opening, uint32_t seed, int from, int to, uint32_t frequent) {
  uint32_t state = seed;
  for (int w = from; w < to; ++w) {
    state = state * 1103515245 + 12345;
    opening += w % 8 == 0 ? ".\n" : " ";
    opening += madeUpWord((state >> 8) % (w % 2 ? frequent : 20000), 3);
  }
  return opening + ".\n";
}

}  // namespace ftindex::testing
