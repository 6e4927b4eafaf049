// Deterministic made-up words and text for the microbenchmarks.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ftindex::bench {

// `n` lower-case words of 2 to 12 letters, the same for every run.
inline std::vector<std::string> makeWords(size_t n, uint32_t seed = 1) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> length(2, 12), letter('a', 'z');
  std::vector<std::string> words(n);
  for (std::string& w : words) {
    w.resize(length(rng));
    for (char& c : w) c = static_cast<char>(letter(rng));
  }
  return words;
}

// About `bytes` of text: words of `vocabulary` separated by blanks, punctuation and new lines,
// some capitalised, so that the scanner meets every kind of byte it skips.
inline std::string makeText(size_t bytes, const std::vector<std::string>& vocabulary, uint32_t seed = 2) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, vocabulary.size() - 1);
  static constexpr const char* kSeparators[] = {" ", " ", " ", ", ", ". ", "\n", " (c) 2024 ", "-"};
  std::string text;
  while (text.size() < bytes) {
    std::string w = vocabulary[pick(rng)];
    if (rng() % 8 == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    text += w;
    text += kSeparators[rng() % 8];
  }
  return text;
}

}  // namespace ftindex::bench
