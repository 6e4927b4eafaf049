#include "text/unicodewords.h"

#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ftindex {
namespace {

struct Word {
  std::string folded;
  size_t begin, end;
  bool standsAlone = false;

  bool operator==(const Word&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Word& w) {
  return out << '"' << w.folded << "\" [" << w.begin << ", " << w.end << ")" << (w.standsAlone ? " alone" : "");
}

std::vector<Word> wordsOf(std::string_view text) {
  std::vector<Word> words;
  forEachUnicodeWord(text, [&](std::string_view folded, size_t begin, size_t end, bool alone) {
    words.push_back({std::string(folded), begin, end, alone});
  });
  return words;
}

using Words = std::vector<Word>;

TEST(UnicodeWords, FoldsEachRunOfLettersMarksAndDigits) {
  struct Case {
    std::string text;
    Words words;
  };
  const Case cases[] = {
      {"x86 2024 utf8", {{"x86", 0, 3}, {"2024", 4, 8}, {"utf8", 9, 13}}},
      {"HeLLo", {{"hello", 0, 5}}},
      {"CAFÉ café cafe", {{"cafe", 0, 5}, {"cafe", 6, 11}, {"cafe", 12, 16}}},
      {"CAFE\xCC\x81 cafe\xCC\x81", {{"cafe", 0, 6}, {"cafe", 7, 13}}},  // é decomposed: e and U+0301
      {"Straße", {{"strasse", 0, 7}}},
      {"München", {{"munchen", 0, 8}}},
      {"İstanbul", {{"istanbul", 0, 9}}},
      {"Привет, мир", {{"привет", 0, 12}, {"мир", 14, 20}}},
      {"ΣΊΣΥΦΟΣ σίσυφος", {{"σισυφοσ", 0, 14}, {"σισυφοσ", 15, 29}}},
      {"ﬁne", {{"fine", 0, 5}}},
      {"２０２４", {{"2024", 0, 12}}},
      {"½", {{"12", 0, 2}}},  // the fraction slash NFKC brings in is no letter
      {"東京タワー",
       {{"東", 0, 3, true}, {"京", 3, 6, true}, {"タ", 6, 9, true}, {"ワ", 9, 12, true}, {"ー", 12, 15, true}}},
      {"ひらがな", {{"ひ", 0, 3, true}, {"ら", 3, 6, true}, {"か", 6, 9, true}, {"な", 9, 12, true}}},
      {"\xF0\xA0\x80\x80", {{"\xF0\xA0\x80\x80", 0, 4, true}}},  // U+20000, beyond the BMP
      {"ｶﾀ", {{"カ", 0, 3, true}, {"タ", 3, 6, true}}},           // halfwidth katakana
      {"ヿ", {{"ヿ", 0, 3, true}}},  // a digraph, whose compatibility form is two words, keeps its own
      {"ｶ\xCD\x85", {{"カ", 0, 5, true}}},  // ypogegrammeni, a mark folded to ι, leaves a kana
      {"ᾳ", {{"αι", 0, 3}}},                  // but not a Greek letter
      // Thai: a vowel sign goes on the consonant before it, and as a nonspacing mark leaves it.
      {"สวัสดี", {{"ส", 0, 3, true}, {"ว", 3, 9, true}, {"ส", 9, 12, true}, {"ด", 12, 18, true}}},
      {"កា", {{"កា", 0, 6, true}}},  // Khmer: a spacing vowel sign stays
      {"abc東京def", {{"abc", 0, 3}, {"東", 3, 6, true}, {"京", 6, 9, true}, {"def", 9, 12}}},
      {"ABC\xC2\xA0" "def", {{"abc", 0, 3}, {"def", 5, 8}}},  // a no-break space separates
      // Bytes that begin no valid UTF-8 sequence are Latin-1 characters.
      {"caf\xE9", {{"cafe", 0, 4}}},
      {"a\x80" "b \x80", {{"a", 0, 1}, {"b", 2, 3}}},            // U+0080, a control
      {"x\xE6\x9D", {{"xæ", 0, 2}}},                             // 東 cut short: æ, then U+009D
      {"\xC0\xAF", {{"a", 0, 1}}},                               // overlong '/': À, then ¯
      {"\xED\xA0\x80", {{"i", 0, 1}}},                           // a surrogate: í, then two separators
      {"\xF4\x90\x80\x80", {{"o", 0, 1}}},                       // above U+10FFFF: ô, then controls
      {" \xCC\x81 \xCC\x81\xCC\x88", {}},                        // marks alone are no word
      {"\xCC\x81" "abc", {{"abc", 0, 5}}},                       // a mark begins a run
      {"well-known, (really)!", {{"well", 0, 4}, {"known", 5, 10}, {"really", 13, 19}}},
      {std::string("a\0b\x16" "c", 5), {{"a", 0, 1}, {"b", 2, 3}, {"c", 4, 5}}},
      {"", {}},
      {"... --- !!!", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(wordsOf(c.text), c.words) << c.text;
}

TEST(UnicodeWords, AnAsciiWordWithoutCapitalsIsAViewOfTheText) {
  const std::string text = "plain Words";
  UnicodeWords words(text);
  ASSERT_TRUE(words.next());
  EXPECT_EQ(words.word().data(), text.data());
  ASSERT_TRUE(words.next());
  EXPECT_EQ(words.word(), "words");
  EXPECT_FALSE(words.next());
  EXPECT_FALSE(words.next());  // and stays at the end
}

TEST(UnicodeWords, RunsOfAnyLengthAreWholeUpToTheLongestRun) {
  const size_t longest = UnicodeWords::kLongestRun;
  std::string accented;
  for (size_t i = 0; i < 1000000; ++i) accented += "é";
  struct Case {
    std::string text;
    Words words;
  };
  const Case cases[] = {
      {std::string(1000000, 'a'), {{std::string(1000000, 'a'), 0, 1000000}}},
      {accented, {{std::string(1000000, 'e'), 0, 2000000}}},
      {std::string(1000000, 'B') + "é", {{std::string(1000000, 'b') + "e", 0, 1000002}}},
      {std::string(longest + 3, 'a'), {{std::string(longest, 'a'), 0, longest}, {"aaa", longest, longest + 3}}},
      {std::string(longest, 'a') + "éé",
       {{std::string(longest, 'a'), 0, longest}, {"ee", longest, longest + 4}}},
  };
  for (const Case& c : cases) EXPECT_EQ(wordsOf(c.text), c.words) << c.text.size();
}

TEST(Utf16WithMark, IsConvertedToUtf8WithoutItsMark) {
  struct Case {
    std::string text, utf8;
  };
  const Case cases[] = {
      {std::string("\xFF\xFEh\0i\0", 6), "hi"},
      {std::string("\xFE\xFF\0h\0i", 6), "hi"},
      {std::string("\xFF\xFE\xE9\0\x71\x67", 6), "é東"},
      {std::string("\xFE\xFF\0\xE9\x67\x71", 6), "é東"},
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::string("\xFF\xFE\x3D\xD8" "a\0", 6), "\xEF\xBF\xBD" "a"},        // a lead alone
      {std::string("\xFE\xFF\xDE\x00\0a", 6), "\xEF\xBF\xBD" "a"},           // a trail alone
      {"\xFF\xFE\x3D\xD8", "\xEF\xBF\xBD"},                                    // a lead at the end
      {std::string("\xFF\xFEh\0x", 5), "h\xEF\xBF\xBD"},                       // an odd last byte
      {"\xFF\xFE", ""},
      {"plain \xFF\xFE text", "plain \xFF\xFE text"},  // no mark at the start: as it is
      {"\xEF\xBB\xBFutf8", "\xEF\xBB\xBFutf8"},
      {"\xFF", "\xFF"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8FromUtf16WithMark(c.text), c.utf8) << c.text;
    EXPECT_EQ(startsWithUtf16Mark(c.text), c.utf8 != c.text) << c.text;  // the mark is never kept
  }
}

std::string utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
  } else if (c < 0x10000) {
    out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
  } else {
    out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
            static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
  }
  return out;
}

// Texts of every kind of byte: any byte at all, ASCII and the bytes of é, and characters of the
// ranges where folding does most (Latin-1, combining marks, Greek, Cyrillic, Thai, kana, Han,
// Hangul, Khmer, Myanmar, the compatibility forms) or of any plane.
std::string randomText(std::mt19937& rng) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x80, 0x24F},    {0x300, 0x36F},   {0x370, 0x3FF},   {0x400, 0x4FF},   {0xE00, 0xE7F},  {0x3040, 0x30FF},
      {0x4E00, 0x4E3F}, {0xAC00, 0xAC3F}, {0x2150, 0x218F}, {0xFB00, 0xFB4F}, {0xFE70, 0xFEFF}, {0xFF00, 0xFFEF},
      {0x1780, 0x17FF}, {0x1000, 0x109F}, {0x3200, 0x33FF}, {0x0, 0x10FFFF}};
  std::string text;
  for (size_t pieces = rng() % 24; pieces > 0; --pieces) {
    switch (rng() % 4) {
      case 0:
        text += static_cast<char>(rng());
        break;
      case 1:
        text += "aZ09 .\xC3\xA9"[rng() % 8];
        break;
      default: {
        const auto [low, high] = kRanges[rng() % std::size(kRanges)];
        const char32_t c = low + rng() % (high - low + 1);
        if (c < 0xD800 || c > 0xDFFF) text += utf8Of(c);
      }
    }
  }
  return text;
}

TEST(UnicodeWords, AnyBytesGiveOrderedWordsThatFoldToThemselves) {
  std::mt19937 rng(20240607);
  for (int i = 0; i < 5000; ++i) {
    const std::string text = randomText(rng);
    size_t previousEnd = 0;
    for (const Word& w : wordsOf(text)) {
      EXPECT_FALSE(w.folded.empty()) << text;
      EXPECT_LE(previousEnd, w.begin) << text;
      EXPECT_LT(w.begin, w.end) << text;
      EXPECT_LE(w.end, text.size()) << text;
      previousEnd = w.end;
      // Whether it stands alone may change: a dropped character may have been what stood alone.
      Words again = wordsOf(w.folded);
      for (Word& a : again) a.standsAlone = false;
      EXPECT_EQ(again, Words({{w.folded, 0, w.folded.size()}})) << "from " << w << " of " << text;
    }
  }
}

}  // namespace
}  // namespace ftindex
