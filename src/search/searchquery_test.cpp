/*
 * Queries are given to parseQuery as text and the groups, notes and error it returns are compared
 * with ones built by hand, first by the rules of the letters format, then by those of the unicode
 * format. No database is opened: the word format passed in is all that tells the two apart. The
 * tables of accepted queries check the error before the groups, and the printers at the top make a
 * mismatch readable as terms instead of raw bytes.
 */
#include "search/searchquery.h"

#include <gtest/gtest.h>

namespace ftindex {

// How a failed expectation shows a term: its kind and its words.
void PrintTo(const SearchTerm& term, std::ostream* os) {
  *os << (term.kind == TermKind::Word ? "word" : term.kind == TermKind::Prefix ? "prefix" : "phrase");
  // Brackets keep word boundaries visible: the phrase of "x86" and "64" prints as "phrase [x86]
  // [64]", unlike a single word "x86 64".
  for (const std::string& w : term.words) *os << " [" << w << "]";
}

// Both printers must stay outside the unnamed namespace below: GoogleTest finds them by
// argument-dependent lookup in ftindex, which doesn't look into an unnamed namespace.
// PrintToString prints the vectors' elements through the SearchTerm printer above.
void PrintTo(const TermGroup& group, std::ostream* os) {
  *os << "{required " << ::testing::PrintToString(group.required) << ", excluded "
      << ::testing::PrintToString(group.excluded) << "}";
}

namespace {

using Condition = Status::Condition;

// These helpers neither lower-case nor fold, so an expected word is written as the parser stores
// it: "fox" for a typed "Fox".
SearchTerm word(std::string w) { return {TermKind::Word, {std::move(w)}}; }
SearchTerm prefix(std::string p) { return {TermKind::Prefix, {std::move(p)}}; }
// Give it two words or more: the parser turns a phrase of one word into a Word term, which would
// not equal a Phrase holding that same word.
SearchTerm phrase(std::vector<std::string> words) { return {TermKind::Phrase, std::move(words)}; }

TEST(ParseQuery, ReadsTermsIntoGroupsBetweenOrs) {
  struct Case {
    const char* query;
    std::vector<TermGroup> groups;
  };
  // Each expected group is its required terms, then its excluded ones. In "fox OR bear cub" the OR
  // opens a second group, which takes both bear and cub. Inside quotes the hyphen of
  // "Free-Software" only separates words, and "of" stays because the phrase also holds words that
  // are not common.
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
    const ParsedQuery parsed = parseQuery(c.query, WordFormat::Letters);
    // Notes are not compared here: "fox or bear" parses without error yet leaves a note for the
    // dropped "or".
    EXPECT_EQ(parsed.error, Status()) << c.query;
    EXPECT_EQ(parsed.groups, c.groups) << c.query;
  }
}

TEST(ParseQuery, LeavesOutCommonWordsWithANoteAndRefusesAQueryOfThemAlone) {
  const ParsedQuery some = parseQuery("The fox \"of the\"", WordFormat::Letters);
  EXPECT_EQ(some.groups, (std::vector<TermGroup>{{{word("fox")}, {}}}));
  // Notes come in query order, and their keys keep the typed case but not the quotes.
  EXPECT_EQ(some.notes, (std::vector<Status>{Status::refused(Condition::CommonTerm, {.key = "The"}),
                                              Status::refused(Condition::PhraseOnlyCommon, {.key = "of the"})}));
  // With both terms refused the only group is empty. The notes make the error NothingLeft; without
  // them it would be NoTerm, as for an empty query.
  const ParsedQuery none = parseQuery("the OF", WordFormat::Letters);
  EXPECT_EQ(none.error, Status::invalid(Condition::NothingLeft));
  EXPECT_EQ(none.notes, (std::vector<Status>{Status::refused(Condition::CommonTerm, {.key = "the"}),
                                              Status::refused(Condition::CommonTerm, {.key = "OF"})}));
  // A '-' within quotes negates nothing. The phrase has no words, which the parser must test
  // before asking whether all are common, since that holds for an empty list too.
  EXPECT_EQ(parseQuery("\"- -\" fox", WordFormat::Letters).notes,
            std::vector<Status>{Status::refused(Condition::PhraseWithoutWords, {.key = "- -"})});
}

TEST(ParseQuery, NamesWhatIsMalformed) {
  struct Case {
    const char* query;
    Status error;
  };
  // In "free-café" the hyphen comes first, but é is named. A lone "*" is too short to be a prefix,
  // so it is read as a bare term and refused for its byte. An unclosed quote and a trailing OR are
  // reported only once the reading loop has ended. OnlyExcluded carries 1 when the query has
  // several groups, 0 when it has one.
  const Case cases[] = {
      // A character a unicode database takes as part of a word is named whole, before any byte no word holds.
      {"Dr\xc3\xb6ge", Status::invalid(Condition::CharacterNotInLetters, {.key = "Dr\xc3\xb6ge", .detail = "\xc3\xb6"})},
      {"x86", Status::invalid(Condition::CharacterNotInLetters, {.key = "x86", .detail = "8"})},
      {"free-caf\xc3\xa9", Status::invalid(Condition::CharacterNotInLetters, {.key = "free-caf\xc3\xa9", .detail = "\xc3\xa9"})},
      {"\xe6\x9d\xb1*", Status::invalid(Condition::CharacterNotInLetters, {.key = "\xe6\x9d\xb1*", .detail = "\xe6\x9d\xb1"})},
      {"caf\xe9", Status::invalid(Condition::CharacterNotInLetters, {.key = "caf\xe9", .detail = "\xe9"})},  // not UTF-8: Latin-1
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
  for (const Case& c : cases) EXPECT_EQ(parseQuery(c.query, WordFormat::Letters).error, c.error) << c.query;
}

// In the unicode format a term is read as text, its words folded: the ways of typing a word are
// one term, and a term of several words is their phrase.
TEST(ParseQuery, ReadsTermsByTheUnicodeFormatsRules) {
  struct Case {
    const char* query;
    std::vector<TermGroup> groups;
  };
  // Repeated terms stay: "CAFÉ cafe" gives the same word twice, and it is scoredTerms that drops
  // duplicates. A '-' negates only at the start of a piece, so "x86-64" is a phrase, while "fox
  // -東京" excludes the phrase as a whole, not each character.
  const Case cases[] = {
      {"caf\xc3\xa9", {{{word("cafe")}, {}}}},
      {"CAF\xc3\x89 cafe", {{{word("cafe"), word("cafe")}, {}}}},
      {"Stra\xc3\x9f" "e", {{{word("strasse")}, {}}}},
      {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", {{{word("\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82")}, {}}}},
      {"x86 2024 UTF8", {{{word("x86"), word("2024"), word("utf8")}, {}}}},
      {"\xe6\x9d\xb1\xe4\xba\xac", {{{phrase({"\xe6\x9d\xb1", "\xe4\xba\xac"})}, {}}}},  // each Han character a word
      {"x86-64", {{{phrase({"x86", "64"})}, {}}}},
      {"(fox),", {{{word("fox")}, {}}}},
      {"fox -\xe6\x9d\xb1\xe4\xba\xac", {{{word("fox")}, {phrase({"\xe6\x9d\xb1", "\xe4\xba\xac"})}}}},
      {"caf* CAF\xc3\x89*", {{{prefix("caf"), prefix("cafe")}, {}}}},
      {"\"The Caf\xc3\xa9\" of-the-fox", {{{phrase({"the", "cafe"}), phrase({"of", "the", "fox"})}, {}}}},
      {"\"caf\xc3\xa9\" OR \xe4\xba\xac", {{{word("cafe")}, {}}, {{word("\xe4\xba\xac")}, {}}}},
  };
  for (const Case& c : cases) {
    const ParsedQuery parsed = parseQuery(c.query, WordFormat::Unicode);
    EXPECT_EQ(parsed.error, Status()) << c.query;
    EXPECT_EQ(parsed.groups, c.groups) << c.query;
  }
}

TEST(ParseQuery, RefusesByTheUnicodeFormatsRules) {
  struct Case {
    const char* query;
    Status error;
    std::vector<Status> notes;
  };
  // "**" is a prefix whose stem "*" holds no word. "x86-*" does hold one, but its stem is not that
  // word alone, hence the other condition. A malformed term ends the parse at once, even after a
  // good "fox".
  const Case cases[] = {
      {"fox \xc2\xab\xc2\xbb", Status::invalid(Condition::TermWithoutWords, {.key = "\xc2\xab\xc2\xbb"}), {}},
      {"**", Status::invalid(Condition::TermWithoutWords, {.key = "**"}), {}},
      {"\xe6\x9d\xb1\xe4\xba\xac*", Status::invalid(Condition::PrefixNotOneWord, {.key = "\xe6\x9d\xb1\xe4\xba\xac*"}), {}},
      {"x86-*", Status::invalid(Condition::PrefixNotOneWord, {.key = "x86-*"}), {}},
      // Common words are tested once folded, bare or joined.
      {"THE of-the", Status::invalid(Condition::NothingLeft),
       {Status::refused(Condition::CommonTerm, {.key = "THE"}), Status::refused(Condition::PhraseOnlyCommon, {.key = "of-the"})}},
  };
  for (const Case& c : cases) {
    const ParsedQuery parsed = parseQuery(c.query, WordFormat::Unicode);
    EXPECT_EQ(parsed.error, c.error) << c.query;
    // Notes gathered before an error are returned with it, so both are checked.
    EXPECT_EQ(parsed.notes, c.notes) << c.query;
  }
}

}  // namespace
}  // namespace ftindex
