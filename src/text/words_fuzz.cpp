// Fuzz target: the word scanner (getword), the filters and the document word set on arbitrary
// bytes.
//
// The input follows its first byte, which says how many blanks go before it. Properties: every
// word is a non-empty
// run of letters and a TAG gives an empty word; every byte is read once, so the scan ends; the
// word set hands out each distinct word once per pass, in the same order on every pass.
#include <set>
#include <string>
#include <vector>

#include "fuzzing.h"
#include "util/bytestream.h"
#include "text/comwords.h"
#include "text/scanner.h"
#include "text/wordfilter.h"
#include "text/wordset.h"

namespace ftindex {
namespace {

std::vector<std::string> pass(WordSet& set) {
  std::vector<std::string> out;
  std::string_view word;
  while (set.hgetnext(word) == 1) out.emplace_back(word);
  return out;
}

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t lead = data[0] < 16 ? data[0] : 0;
  const std::string text = std::string(lead, ' ') + std::string(input);  // blanks are separators
  io::ByteStream in(reinterpret_cast<const unsigned char*>(text.data()), text.size());

  WordSet set, typed;  // typed: each word as the scanner delivered it, lower-cased by the set
  std::set<std::string> distinct;
  std::string word;
  size_t calls = 0;
  for (int got; (got = getword(in, word)) != kEndOfText;) {
    fuzzing::require(++calls <= input.size(), "each word or TAG consumes a byte");
    if (got == kGotTag) {
      fuzzing::require(word.empty(), "a TAG gives an empty word");
      continue;
    }
    fuzzing::require(got == kGotWord && !word.empty(), "a word is delivered");
    fuzzing::require(check_word(word), "a word is letters only");
    if (iscommon(word)) continue;
    typed.inhashLowerCased(word);
    strtolow(word);
    fuzzing::require(WordSet::hash(word) >= 0 && WordSet::hash(word) < WordSet::HASHSIZE, "a bucket is in range");
    set.inhash(word);
    distinct.insert(word);
  }
  fuzzing::require(in.tell() == static_cast<int64_t>(lead + input.size()), "the scan reads to the end");

  const std::vector<std::string> first = pass(set);
  fuzzing::require(first.size() == distinct.size(), "each distinct word comes out once");
  fuzzing::require(std::set<std::string>(first.begin(), first.end()) == distinct, "the set holds the words");
  fuzzing::require(pass(set) == first, "a second pass repeats the first");
  fuzzing::require(pass(typed) == first, "a word lower-cased by the set is the word lower-cased first");
  set.hfree();
  fuzzing::require(pass(set).empty(), "a released set is empty");

  // The filters on the raw input as one token, as search sees a typed word.
  std::string token(input);
  filterSearchWord(token, WordFormat::Letters);
  iscommon(token);
  strtolow(token);
  return 0;
}
