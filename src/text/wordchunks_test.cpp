#include "text/wordchunks.h"

#include <gtest/gtest.h>

#include <string>

namespace ftindex {
namespace {

// Every length of a chunk, and where it starts, gives the bytes in order from the lowest, the
// rest zeros: the short loads that overlap put each byte in its one place.
TEST(WordChunks, AChunkIsItsBytesFromTheLowestUpAndNothingPastTheWord) {
  const std::string word = "abcdefghijklmnopq";
  for (size_t from = 0; from <= word.size(); ++from) {
    uint64_t expected = 0;
    for (size_t k = from; k < std::min(word.size(), from + kChunk); ++k)
      expected |= uint64_t(static_cast<unsigned char>(word[k])) << (8 * (k - from));
    // A view that ends where the word does: a load past it would read the byte after.
    EXPECT_EQ(chunkAt<false>(std::string_view(word), from), expected) << from;
  }
}

TEST(WordChunks, LowerCasingSetsBitFiveOfTheWordsBytesAlone) {
  const struct {
    std::string_view word;
    size_t from;
    std::string_view lowered;
  } cases[] = {{"ABC", 0, "abc"}, {"HeLLoWoRLD", 0, "hellowor"}, {"HeLLoWoRLD", 8, "ld"}, {"Q", 0, "q"}, {"", 0, ""}};
  for (const auto& c : cases) {
    const uint64_t lowered = chunkAt<true>(c.word, c.from);
    EXPECT_EQ(lowered, chunkAt<false>(c.lowered, 0)) << c.word << " from " << c.from;
  }
}

}  // namespace
}  // namespace ftindex
