// UTF-8 as the core reads and writes it: which bytes make a character, and a character's bytes.
// Pure: no I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ftindex {

// The length of the UTF-8 sequence that begins at `at` (< s.size()) when it is a character:
// complete, in its shortest form, no surrogate and at most U+10FFFF (1 for an ASCII byte); 0 when
// the bytes there are no such sequence.
size_t utf8SequenceAt(std::string_view s, size_t at);

// True when all of `s` is such sequences.
bool isValidUtf8(std::string_view s);

// Appends the character `c`, a scalar value (no surrogate, at most U+10FFFF), in UTF-8.
void appendUtf8(std::string& out, char32_t c);

}  // namespace ftindex
