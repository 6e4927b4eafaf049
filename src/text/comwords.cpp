#include "text/comwords.h"

#include <array>

#include "common/fatal.h"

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
  if (array.empty()) die(-1, "binsearch: n>0 does not hold\n");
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

bool iscommon(std::string_view word) { return binsearch(word, comwords) != -2; }

}  // namespace ftindex
