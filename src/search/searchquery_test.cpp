/*
 * Feeds literal queries to parseQuery and compares the groups, notes and errors in full. The three
 * helpers build the expected terms, and the defaulted comparisons of the query types do the
 * matching, so kinds, words and their order must all agree.
 */
#include "search/searchquery.h"

#include <gtest/gtest.h>

namespace ftindex {
namespace {

// Words given to these helpers must be lower-case, as the parser lowers what it reads before it
// stores it.
SearchTerm word(std::string w) { return {TermKind::Word, {std::move(w)}}; }
SearchTerm prefix(std::string p) { return {TermKind::Prefix, {std::move(p)}}; }
SearchTerm phrase(std::vector<std::string> words) { return {TermKind::Phrase, std::move(words)}; }

TEST(ParseQuery, ReadsTermsIntoGroupsBetweenOrs) {
  struct Case {
    const char* query;
    std::vector<TermGroup> groups;
  };
  // Within a group the first braces hold the required terms and the second the excluded ones.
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
    // Checked along with the groups because an error can come with groups already filled in.
    EXPECT_EQ(parsed.error, "") << c.query;
    EXPECT_EQ(parsed.groups, c.groups) << c.query;
  }
}

TEST(ParseQuery, LeavesOutCommonWordsWithANoteAndRefusesAQueryOfThemAlone) {
  const ParsedQuery some = parseQuery("The fox \"of the\"");
  EXPECT_EQ(some.groups, (std::vector<TermGroup>{{{word("fox")}, {}}}));
  // Notes follow the order of the query and show the word as typed, here with its capital.
  EXPECT_EQ(some.notes, (std::vector<std::string>{
                            "'The' is a common word, which the index leaves out",
                            "the phrase \"of the\" holds only common words, which the index leaves out"}));
  // With no group left, the notes are joined by "; " into the error.
  EXPECT_EQ(parseQuery("the OF").error,
            "nothing is left to search: 'the' is a common word, which the index leaves out; 'OF' is a common word, "
            "which the index leaves out");
}

TEST(ParseQuery, NamesWhatIsMalformed) {
  struct Case {
    const char* query;
    const char* error;
  };
  // The message names the first byte that is refused: of the two bytes of the accented letter only
  // 0xc3 is named, though both are shown. The '-' in "free-software" stands inside a piece, so it
  // is a bad byte and no negation.
  const Case cases[] = {
      {"Dr\xc3\xb6ge", "'Dr\\xc3\\xb6ge' holds the byte 0xc3, which can't be part of a word: a word is a run of the "
                       "letters A-Z and a-z"},
      {"free-software", "'free-software' holds the byte '-' (0x2d), which can't be part of a word: a word is a run "
                        "of the letters A-Z and a-z"},
      {"*", "'*' holds the byte '*' (0x2a), which can't be part of a word: a word is a run of the letters A-Z and a-z"},
      {"fox \"brown bear", "the phrase opened by '\"' is not closed"},
      {"OR fox", "OR must stand between two terms"},
      {"fox OR", "OR must stand between two terms"},
      {"fox OR OR bear", "OR must stand between two terms"},
      {"-fox", "a term with '-' leaves out documents that the other terms find, and the query has no other term"},
      {"fox OR -bear", "a term with '-' leaves out documents that the other terms find, and a group between ORs has "
                       "no other term"},
      {"", "the query holds no term"},
  };
  // Whole messages are compared, so a change of wording in the parser needs the same change here.
  for (const Case& c : cases) EXPECT_EQ(parseQuery(c.query).error, c.error) << c.query;
}

}  // namespace
}  // namespace ftindex
