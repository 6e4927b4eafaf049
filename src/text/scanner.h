// The word scanner and the filters that decide which words are indexed or searched.
//
// A letter is a byte A-Z or a-z (the alphabetic class of the POSIX locale); every other byte,
// digits, punctuation and bytes 0x80-0xFF included, separates words. A word is a maximal run of
// letters, delivered whole however long it is (the tree refuses keys over its length limit).
#pragma once

#include <string>
#include <string_view>

#include "util/bytestream.h"
#include "text/wordset.h"

namespace ftindex {

// A-Z and a-z only, whatever the locale: bit 5 folds A-Z onto a-z and no other byte into them.
inline bool isletter(int c) { return static_cast<unsigned>((c | 0x20) - 'a') < 26; }

inline constexpr int kGotWord = 1;
inline constexpr int kGotTag = 22;
inline constexpr int kEndOfText = -1;

// The next word of `in`: kGotWord with the word in `word`; kGotTag with `word` empty when a TAG
// byte comes before the next letter (the TAG is consumed); kEndOfText at the end of the stream
// before any letter. The stream is left just after what was returned.
int getword(io::ByteStream& in, std::string& word);

// getword without a copy: `word` views the stream's bytes.
int nextWord(io::ByteStream& in, std::string_view& word);

// Adds `word`, letters only (as getword delivers it), to `words` as indexing enters a
// document's word: a common word (tested before lower-casing, so "The" is indexed as "the") is
// left out, any other added lower-cased.
void addIndexedWord(WordSet& words, std::string_view word);

// True when every character of `word` is a letter (the empty word included). A word that is
// not is refused with "illegal word:|word|" (text/wordfilter.h).
bool check_word(std::string_view word);

// Lower-cases the letters A-Z of `s` in place; nothing else changes.
void strtolow(std::string& s);

}  // namespace ftindex
