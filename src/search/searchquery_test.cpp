#include "search/searchquery.h"

#include <gtest/gtest.h>

namespace ftindex {
namespace {

using Condition = Status::Condition;

SearchTerm word(std::string w) { return {TermKind::Word, {std::move(w)}}; }
SearchTerm prefix(std::string p) { return {TermKind::Prefix, {std::move(p)}}; }
SearchTerm phrase(std::vector<std::string> words) { return {TermKind::Phrase, std::move(words)}; }

TEST(ParseQuery, ReadsTermsIntoGroupsBetweenOrs) {
  struct Case {
    const char* query;
    std::vector<TermGroup> groups;
  };
  const Case cases[] = {
      {"Fox", {{{word("fox")}, {}}}},
      {"fox  hunts\tmice", {{{word("fox"), word("hunts"), word("mice")}, {}}}},
      {"fox OR bear cub", {{{word("fox")}, {}}, {{word("bear"), word("cub")}, {}}}},
      {"fox -bear -\"brown cub\"", {{{word("fox")}, {word("bear"), phrase({"brown", "cub"})}}}},
      {"Pre* x", {{{prefix("pre"), word("x")}, {}}}},
      {"\"Free-Software of\"", {{{phrase({"free", "software", "of"})}, {}}}},
      {"\"fox\"", {{{word("fox")}, {}}}},
      {"fox or bear", {{{word("fox"), word("bear")}, {}}}},  // "or" is a (common) word, OR the operator
      {"the* fox", {{{prefix("the"), word("fox")}, {}}}},                // a common word is a fine prefix
  };
  for (const Case& c : cases) {
    const ParsedQuery parsed = parseQuery(c.query);
    EXPECT_EQ(parsed.error, Status()) << c.query;
    EXPECT_EQ(parsed.groups, c.groups) << c.query;
  }
}

TEST(ParseQuery, LeavesOutCommonWordsWithANoteAndRefusesAQueryOfThemAlone) {
  const ParsedQuery some = parseQuery("The fox \"of the\"");
  EXPECT_EQ(some.groups, (std::vector<TermGroup>{{{word("fox")}, {}}}));
  EXPECT_EQ(some.notes, (std::vector<Status>{Status::refused(Condition::CommonTerm, {.key = "The"}),
                                              Status::refused(Condition::PhraseOnlyCommon, {.key = "of the"})}));
  const ParsedQuery none = parseQuery("the OF");
  EXPECT_EQ(none.error, Status::invalid(Condition::NothingLeft));
  EXPECT_EQ(none.notes, (std::vector<Status>{Status::refused(Condition::CommonTerm, {.key = "the"}),
                                              Status::refused(Condition::CommonTerm, {.key = "OF"})}));
  EXPECT_EQ(parseQuery("\"- -\" fox").notes,
            std::vector<Status>{Status::refused(Condition::PhraseWithoutWords, {.key = "- -"})});
}

TEST(ParseQuery, NamesWhatIsMalformed) {
  struct Case {
    const char* query;
    Status error;
  };
  const Case cases[] = {
      {"Dr\xc3\xb6ge", Status::invalid(Condition::ByteNotInWord, {.key = "Dr\xc3\xb6ge", .number = 0xc3})},
      {"free-software", Status::invalid(Condition::ByteNotInWord, {.key = "free-software", .number = '-'})},
      {"*", Status::invalid(Condition::ByteNotInWord, {.key = "*", .number = '*'})},
      {"fox \"brown bear", Status::invalid(Condition::PhraseNotClosed)},
      {"OR fox", Status::invalid(Condition::OrMisplaced)},
      {"fox OR", Status::invalid(Condition::OrMisplaced)},
      {"fox OR OR bear", Status::invalid(Condition::OrMisplaced)},
      {"-fox", Status::invalid(Condition::OnlyExcluded, {.number = 0})},
      {"fox OR -bear", Status::invalid(Condition::OnlyExcluded, {.number = 1})},
      {"", Status::invalid(Condition::NoTerm)},
  };
  for (const Case& c : cases) EXPECT_EQ(parseQuery(c.query).error, c.error) << c.query;
}

}  // namespace
}  // namespace ftindex
