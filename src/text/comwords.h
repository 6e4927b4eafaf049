// The common English words that are never indexed or searched.
#pragma once

#include <span>
#include <string_view>

namespace ftindex {

// The 150 common words, lower-case, in ascending byte order.
extern const std::span<const std::string_view> comwords;

// The index of `word` in the sorted `array`, or -2. The array must not be empty.
int binsearch(std::string_view word, std::span<const std::string_view> array);

// True when `word` is one of the common words: exact and case-sensitive, so "The" is not.
bool iscommon(std::string_view word);

}  // namespace ftindex
