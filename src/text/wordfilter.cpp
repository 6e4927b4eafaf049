/*
 * Turns a typed word or prefix into the form that is looked up, or refuses it. Both filters branch
 * on the format: Unicode goes through foldedWord, letters through check_word and then strtolow.
 */
#include "text/wordfilter.h"

#include "text/comwords.h"
#include "text/scanner.h"
#include "text/unicodewords.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

std::optional<std::string> foldedWord(std::string_view typed) {
  UnicodeWords words(typed);
  if (!words.next() || words.begin() != 0 || words.end() != typed.size()) return std::nullopt;
  std::string folded(words.word());
  // Even a first word that spans all of `typed` is refused when another follows.
  if (words.next()) return std::nullopt;
  return folded;
}

std::optional<std::string> searchablePrefix(std::string typed, WordFormat format) {
  // Answered here because foldedWord would refuse an empty prefix.
  if (typed.empty()) return typed;
  if (format == WordFormat::Unicode) return foldedWord(typed);
  if (!check_word(typed)) return std::nullopt;
  strtolow(typed);
  return typed;
}

FilteredWord filterSearchWord(std::string typed, WordFormat format) {
  if (format == WordFormat::Unicode) {
    std::optional<std::string> folded = foldedWord(typed);
    if (!folded) {
      const bool overLong = typed.size() > MAXWORDSIZE;
      return FilteredWord{std::move(typed), FilteredWord::Verdict::Illegal, overLong};
    }
    // Counts bytes of the folded form, not of `typed`: "Café" with a two-byte é is 5, "cafe" 4.
    const bool overLong = folded->size() > MAXWORDSIZE;
    if (iscommon(*folded)) return FilteredWord{std::move(*folded), FilteredWord::Verdict::Common, overLong};
    return FilteredWord{std::move(*folded), FilteredWord::Verdict::Searchable, overLong};
  }
  // Measured before the returns below move `typed` away.
  const bool overLong = typed.size() > MAXWORDSIZE;
  if (iscommon(typed)) return FilteredWord{std::move(typed), FilteredWord::Verdict::Common, overLong};
  if (!check_word(typed)) return FilteredWord{std::move(typed), FilteredWord::Verdict::Illegal, overLong};
  strtolow(typed);
  return FilteredWord{std::move(typed), FilteredWord::Verdict::Searchable, overLong};
}

}  // namespace ftindex
