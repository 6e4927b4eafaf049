// The words of a text in the unicode word format. Pure: no I/O.
//
// The text is read as UTF-8; a byte that does not begin a valid UTF-8 sequence (or a sequence
// cut short, overlong or a surrogate) is read as the Latin-1 character of its value, so that any
// bytes at all have words and no document is refused for its encoding.
//
// A word is a maximal run of characters of the general categories L (letters), M (combining
// marks) and N (digits and other numbers), except that a character of a script written without
// spaces between words (Han, Hiragana, Katakana, Thai, Lao, Khmer, Myanmar, or a character those
// scripts share, such as the prolonged sound mark), with the combining marks that follow it, is a
// word of its own. A word's folded form, what is indexed and searched, is the run normalized to
// NFKC, case-folded (full folding: "Straße" is "strasse"), with its nonspacing marks removed after
// canonical decomposition (diacritics: "café", "CAFÉ" and "cafe" are one word), in UTF-8; what the
// compatibility forms bring in besides letters, marks and digits (the fraction slash of "½", the
// space of an isolated Arabic vowel) is left out too, so that a folded form holds only those. A
// word that stands alone folds to one character and its marks (a character whose compatibility
// form is several, such as the digraph ヿ, keeps its own). So every folded form, scanned again, is
// one word: itself. A run whose folded form is empty (marks alone) is no word.
//
// A run of more than kLongestRun characters is taken as words of kLongestRun characters: no key
// is nearly that long, and the bound keeps every form of a word within the lengths ICU takes.
//
// A run of ASCII letters and digits is folded by lower-casing alone, without the Unicode tables:
// most text is ASCII, and that path is the format's cost over the letters format.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ftindex {

class UnicodeWords {
 public:
  static constexpr size_t kLongestRun = size_t{1} << 22;

  explicit UnicodeWords(std::string_view text) : text_(text) {}

  // Moves to the next word of the text; false at its end, where nothing more is read.
  bool next();

  // The current word's folded form: valid until the next call of next().
  std::string_view word() const { return word_; }
  // The bytes [begin(), end()) of the text that the current word was read from.
  size_t begin() const { return begin_; }
  size_t end() const { return end_; }
  // True when the current word is a character of a script written without spaces.
  bool standsAlone() const { return standsAlone_; }

 private:
  // Takes the run of ASCII letters and digits at at_ as the current word; false, with nothing
  // taken, when the run goes on past a byte above 0x7F, and the Unicode tables must fold it whole.
  bool takeAsciiWord();
  // Takes the word that starts at at_, read character by character and folded by the Unicode
  // tables; false when its folded form is empty (it is passed over all the same).
  bool takeWord(bool standsAlone);
  // folded_ = the folded form of run_, a word that stands alone when standsAlone_ says so.
  void foldRun();
  // Cuts run_ to the character that begins it, and normalized_ = that character's compatibility
  // case-folded form, or the character itself where that form is several characters.
  void foldAloneWithoutMarks();

  std::string_view text_;
  size_t at_ = 0;  // where the next word is looked for
  std::string_view word_;
  std::string folded_;  // the current word's folded form, when it is not a view of the text
  // The current run in UTF-16, as ICU takes it, and its forms between the steps of folding: kept
  // from word to word so that folding allocates only when a word is longer than any before it.
  std::u16string run_;
  std::u16string normalized_;
  std::u16string decomposed_;
  size_t begin_ = 0;
  size_t end_ = 0;
  bool standsAlone_ = false;
};

// The folded form of every word of `text`, in order; a convenience for queries and tests.
template <typename F>
void forEachUnicodeWord(std::string_view text, F f) {
  UnicodeWords words(text);
  while (words.next()) f(words.word(), words.begin(), words.end(), words.standsAlone());
}

// How many bytes of `text` from `at` (< text.size()) the character there is read from: its UTF-8
// sequence when it begins a valid one, else 1 (the byte read as Latin-1).
size_t characterLengthAt(std::string_view text, size_t at);

// `text` converted to UTF-8 when it starts with a UTF-16 byte-order mark (FF FE little-endian,
// FE FF big-endian), the mark left out and each unpaired surrogate or odd last byte as U+FFFD;
// otherwise `text` as it is. How a unicode database stores a document sent to it in UTF-16.
std::string utf8FromUtf16WithMark(std::string_view text);

// True when `text` starts with a UTF-16 byte-order mark.
bool startsWithUtf16Mark(std::string_view text);

}  // namespace ftindex
