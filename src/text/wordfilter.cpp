#include "text/wordfilter.h"

#include "text/comwords.h"
#include "text/scanner.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

FilteredWord filterSearchWord(std::string typed) {
  const bool overLong = typed.size() > MAXWORDSIZE;
  if (iscommon(typed)) return FilteredWord{std::move(typed), FilteredWord::Verdict::Common, overLong};
  if (!check_word(typed)) return FilteredWord{std::move(typed), FilteredWord::Verdict::Illegal, overLong};
  strtolow(typed);
  return FilteredWord{std::move(typed), FilteredWord::Verdict::Searchable, overLong};
}

}  // namespace ftindex
