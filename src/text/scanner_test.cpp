#include "text/scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/textfile.h"
#include "text/wordfilter.h"

namespace ftindex {
namespace {

using testing::TextFile;

// The angle brackets keep this apart from any scanned word, which holds letters only.
constexpr const char* kTag = "<TAG>";

// What getword delivers from the bytes `text`, a TAG shown as kTag, up to the end of the text.
std::vector<std::string> scan(const std::string& text) {
  io::ByteStream in(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::vector<std::string> words;
  std::string word = "stale";
  for (int got; (got = getword(in, word)) != kEndOfText;) {
    EXPECT_TRUE(got == kGotWord || got == kGotTag) << got;
    if (got == kGotTag) {
      EXPECT_EQ(word, "");
    }
    words.push_back(got == kGotTag ? kTag : word);
    if (words.size() > text.size()) break;  // each result consumes a byte; more means a loop
  }
  EXPECT_EQ(getword(in, word), kEndOfText);  // and stays at the end
  return words;
}

using Words = std::vector<std::string>;

TEST(Getword, WordsAreRunsOfLettersAndATagStandsAlone) {
  struct Case {
    std::string text;
    Words words;
  };
  const Case cases[] = {
      {"Don't stop-me now!", {"Don", "t", "stop", "me", "now"}},
      {"dog\x16" "cat", {"dog", kTag, "cat"}},
      {" \x16\x16 x", {kTag, kTag, "x"}},
      {"dog42cat 7", {"dog", "cat"}},
      {"caf\xc3\xa9s na\xefve \x80\xff", {"caf", "s", "na", "ve"}},
      {"", {}},
      {"...", {}},
      {"Z", {"Z"}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.text), c.words) << c.text;
}

TEST(Getword, EveryByteButALetterOrATagSeparatesWords) {
  std::string text;
  Words words;
  // Each separator has its own q before it, so a byte wrongly taken for a letter would join two of
  // them into one longer word.
  for (int b = 0; b < 256; ++b) {
    if (isletter(b) || b == TAG) continue;
    text += 'q';
    text += static_cast<char>(b);
    words.push_back("q");
  }
  text += "end";
  words.push_back("end");
  EXPECT_EQ(scan(text), words);
}

TEST(Getword, LongRunsAreDeliveredWhole) {
  const size_t chunk = 64 * 1024;
  struct Case {
    size_t lead;  // blanks before the word
    std::string word;
  };
  // The leads place words against multiples of 65536: "across" has three letters on either side of
  // the first, and the run of c, from 131071 up to 262143, crosses both 131072 and 196608.
  const Case cases[] = {
      {0, std::string(5000, 'a')},
      {chunk - 2500, std::string(5000, 'b')},  // across the first chunk boundary
      {chunk - 3, "across"},
      {chunk - 6, "finish"},  // the last letter ends the chunk; the separator opens the next
      {chunk - 1, "x"},
      {chunk, "starts"},
      {2 * chunk - 1, std::string(2 * chunk, 'c')},  // longer than a chunk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lead);
    EXPECT_EQ(scan(std::string(c.lead, ' ') + c.word + ".next"), (Words{c.word, "next"}));
    // Without a separator, the word must be ended by the end of the text.
    EXPECT_EQ(scan(std::string(c.lead, ' ') + c.word), (Words{c.word}));
  }
}

TEST(CheckWord, AcceptsLettersOnlyAndShowsTheRefusedWordBetweenBars) {
  struct Case {
    std::string word;
    bool accepted;
  };
  const Case cases[] = {{"Dog", true},  {"", true},        {"dog2", false},
                        {"café", false}, {"two words", false}, {"-", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(check_word(c.word), c.accepted) << c.word;
    const FilteredWord filtered = filterSearchWord(c.word, WordFormat::Letters);
    std::string shown = c.word;  // a refused word is shown as typed
    if (c.accepted) strtolow(shown);
    const auto verdict = c.accepted ? FilteredWord::Verdict::Searchable : FilteredWord::Verdict::Illegal;
    EXPECT_EQ(filtered, (FilteredWord{shown, verdict})) << c.word;
  }
}

TEST(Strtolow, LowerCasesTheLettersAToZOnly) {
  // The bytes @, [, ` and { stand just outside the two letter ranges, where a bound off by one
  // would show.
  const std::pair<std::string, std::string> cases[] = {
      {"ABCxyz", "abcxyz"},
      {"Mixed-Case 42 \xc3\x84Z@[`{", "mixed-case 42 \xc3\x84z@[`{"},
      {"", ""},
  };
  // The pair is copied, so strtolow can change `in` although the table is const.
  for (auto [in, out] : cases) {
    strtolow(in);
    EXPECT_EQ(in, out);
  }
}

TEST(Getword, FromTextFileAsFromMemory) {
  std::string text;
  std::mt19937 rng(13);
  for (int n = 0; n < 3 * 65536; ++n) text.push_back(static_cast<char>(n % 7 == 0 ? rng() % 256 : 'a' + rng() % 26));
  text += std::string(70000, 'Q') + "\x16" + "end";  // a run longer than a read, and a TAG
  TextFile t;
  const std::string stored = "\x16" + text;
  t.file().writeAt(0, stored.data(), stored.size());
  io::ByteStream fromFile(t.file(), 1);
  io::ByteStream fromMemory(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::string a, b;
  for (int got; (got = getword(fromFile, a)) != kEndOfText;) {
    ASSERT_EQ(getword(fromMemory, b), got);
    ASSERT_EQ(a, b);
    ASSERT_EQ(fromFile.tell(), fromMemory.tell() + 1);  // counted from the start of the file
  }
  EXPECT_EQ(getword(fromMemory, b), kEndOfText);
}

}  // namespace
}  // namespace ftindex
