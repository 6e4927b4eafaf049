/*
 * Judges a typed word once and returns verdict, word and length flag together, so that the
 * messages are built from that value without testing the word again.
 */
#include "text/wordfilter.h"

#include "text/comwords.h"
#include "text/scanner.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

FilteredWord filterSearchWord(std::string typed) {
  // Measured before a return moves `typed` away; a word of exactly MAXWORDSIZE is not over-long.
  const bool overLong = typed.size() > MAXWORDSIZE;
  if (iscommon(typed)) return FilteredWord{std::move(typed), FilteredWord::Verdict::Common, overLong};
  if (!check_word(typed)) return FilteredWord{std::move(typed), FilteredWord::Verdict::Illegal, overLong};
  strtolow(typed);
  return FilteredWord{std::move(typed), FilteredWord::Verdict::Searchable, overLong};
}

std::string filterMessages(const FilteredWord& word) {
  std::string said;
  // Independent of the verdict: an over-long illegal word gets this warning first, then its
  // refusal appended.
  if (word.overLong) said = "ERROR in \"search\":  Length of key Exceeds Maximum Allowed\n and key May Be Truncated\n";
  switch (word.verdict) {
    case FilteredWord::Verdict::Searchable: break;
    case FilteredWord::Verdict::Common: said += format("\"%s\" is a common word - no searching is done\n", word.word.c_str()); break;
    case FilteredWord::Verdict::Illegal: said += format("illegal word:|%s|\n", word.word.c_str()); break;
  }
  return said;
}

}  // namespace ftindex
