/*
 * Checks the UTF-8 reader against a table of good and malformed sequences, then passes the
 * writer's output back through that reader.
 */
#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace ftindex {
namespace {

TEST(Utf8, TellsTheSequencesThatAreCharacters) {
  const std::pair<std::string, size_t> cases[] = {
      {"a", 1},
      {"\xC3\xA9", 2},            // é
      {"\xE6\x9D\xB1", 3},        // 東
      {"\xF0\x9F\x99\x82", 4},    // U+1F642
      {"\xF4\x8F\xBF\xBF", 4},    // U+10FFFF, the last
      {"\x80", 0},                // a continuation byte alone
      {"\xC3", 0},                // cut short
      {"\xC3(", 0},               // not continued
      {"\xC0\xAF", 0},            // overlong
      {"\xE0\x80\xAF", 0},        // overlong
      {"\xF0\x80\x80\xAF", 0},    // overlong
      {"\xED\xA0\x80", 0},        // a surrogate
      {"\xF4\x90\x80\x80", 0},    // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},    // no lead byte
      {"\xE6\x9D", 0},            // cut short
  };
  for (const auto& [bytes, length] : cases) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    EXPECT_EQ(utf8SequenceAt(bytes, 0), length);
    // One byte further in, a lone C3 must still count as cut short: size 2 less offset 1 leaves
    // one byte.
    EXPECT_EQ(utf8SequenceAt("x" + bytes, 1), length);
    // Here a cut sequence runs into a space, so it fails on 0x20 being no continuation byte, not
    // on the string's end.
    EXPECT_EQ(isValidUtf8("ok " + bytes + " ok"), length != 0);
  }
  EXPECT_TRUE(isValidUtf8(""));
}

TEST(Utf8, WritesEachCharacterAsItIsRead) {
  // Includes both sides of each change in length, such as 7FF (two bytes) and 800 (three).
  for (const char32_t c : {U'\0', U'a', U'\x7F', U'\x80', U'é', U'\x7FF', U'\x800', U'東', U'\xFFFD', U'\x10000',
                           U'\x10FFFF'}) {
    std::string bytes;
    appendUtf8(bytes, c);
    EXPECT_EQ(utf8SequenceAt(bytes, 0), bytes.size()) << static_cast<uint32_t>(c);
    EXPECT_EQ(bytes.size(), c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u);
  }
  // Reading back proves only form and length, so this pins the value: E9 >> 6 is 3, giving C3.
  std::string e;
  appendUtf8(e, U'é');
  EXPECT_EQ(e, "\xC3\xA9");
}

}  // namespace
}  // namespace ftindex
