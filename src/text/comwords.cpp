#include "text/comwords.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#include "text/wordchunks.h"

namespace ftindex {
namespace {

constexpr std::array<std::string_view, 150> kCommonWords = {
    "a", "about", "after", "against", "all", "also", "an", "and", "another", "any", "are", "as",
    "at", "back", "be", "because", "been", "before", "being", "between", "both", "but", "by",
    "came", "can", "come", "could", "day", "did", "do", "down", "each", "even", "first", "for",
    "from", "get", "go", "good", "great", "had", "has", "have", "he", "her", "here", "him", "his",
    "how", "i", "if", "in", "into", "is", "it", "its", "just", "know", "last", "life", "like",
    "little", "long", "made", "make", "man", "many", "may", "me", "men", "might", "more", "most",
    "mr", "much", "must", "my", "never", "new", "no", "not", "now", "of", "off", "old", "on", "one",
    "only", "or", "other", "our", "out", "over", "own", "people", "right", "said", "same", "see",
    "she", "should", "since", "so", "some", "state", "still", "such", "take", "than", "that", "the",
    "their", "them", "then", "there", "these", "they", "this", "those", "three", "through", "time",
    "to", "too", "two", "under", "up", "us", "used", "very", "was", "way", "we", "well", "were",
    "what", "when", "where", "which", "while", "who", "will", "with", "work", "world", "would",
    "year", "years", "you", "your",
};

}  // namespace

const std::span<const std::string_view> comwords{kCommonWords};

int binsearch(std::string_view word, std::span<const std::string_view> array) {
  assert(!array.empty() && "n>0");
  int low = 0;
  int high = static_cast<int>(array.size()) - 1;
  while (low <= high) {
    int mid = (low + high) / 2;
    int cmp = word.compare(array[mid]);
    if (cmp < 0) high = mid - 1;
    else if (cmp > 0) low = mid + 1;
    else return mid;
  }
  return -2;
}

namespace {

// No common word is longer than this, so a word that might be one fits, with its length, in one
// 64-bit number that names it exactly: its bytes as a chunk (text/wordchunks.h), the length in the
// top byte, above them.
constexpr size_t kLongestCommon = 7;
static_assert(std::all_of(kCommonWords.begin(), kCommonWords.end(),
                          [](std::string_view w) { return w.size() <= kLongestCommon; }));

constexpr uint64_t packed(std::string_view word) {
  uint64_t value = uint64_t(word.size()) << 56;
  for (size_t k = 0; k < word.size(); ++k) value |= uint64_t(static_cast<unsigned char>(word[k])) << (8 * k);
  return value;
}

// The common words packed, in an open-addressed table that is never more than a third full, for
// iscommon: the same answer as binsearch over comwords, found among numbers.
constexpr size_t kSlots = 512;
constexpr size_t slotOf(uint64_t packedWord) { return (packedWord * 0x9E3779B97F4A7C15ull) >> 55; }
constexpr std::array<uint64_t, kSlots> kCommonTable = [] {
  std::array<uint64_t, kSlots> table{};  // 0 packs no word: a packed word's length is not 0
  for (std::string_view w : kCommonWords) {
    size_t slot = slotOf(packed(w));
    while (table[slot] != 0) slot = (slot + 1) % kSlots;
    table[slot] = packed(w);
  }
  return table;
}();

}  // namespace

bool iscommon(std::string_view word) {
  if (word.empty() || word.size() > kLongestCommon) return false;
  const uint64_t key = shortChunk(word.data(), word.size()) | uint64_t(word.size()) << 56;
  for (size_t slot = slotOf(key); kCommonTable[slot] != 0; slot = (slot + 1) % kSlots)
    if (kCommonTable[slot] == key) return true;
  return false;
}

}  // namespace ftindex
