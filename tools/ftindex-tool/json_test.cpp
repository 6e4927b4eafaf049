/*
 * Checks the exact bytes of the JSON output, string escaping apart from layout. The escaping test
 * gives jsonString a table of byte strings, both well-formed UTF-8 and broken sequences. The
 * layout test runs callbacks through written(), which puts a JsonWriter over an in-memory stream
 * and returns what it wrote, so commas, blanks and line breaks are compared along with the values.
 */
#include "json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace ftindex::tool {
namespace {

TEST(JsonString, WritesUtf8AsItIsAndEscapesControlsAndEveryOtherByte) {
  // The entry with a NUL states its length, 13: built from the bare literal, the std::string would
  // end after "nul" and the rest would go untested.
  const std::pair<std::string, std::string> cases[] = {
      {"plain /path.txt", "\"plain /path.txt\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {std::string("nul\0tab\tnl\n\x1f\x7f", 13), "\"nul\\u0000tab\\u0009nl\\u000a\\u001f\\u007f\""},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      {"\xff", "\"\\udcff\""},                            // never in UTF-8
      {"\x80x", "\"\\udc80x\""},                          // a continuation byte alone
      {"\xe2\x82", "\"\\udce2\\udc82\""},                 // a sequence cut short
      {"\xc0\xaf", "\"\\udcc0\\udcaf\""},                 // an overlong '/'
      {"\xe0\x80\xaf", "\"\\udce0\\udc80\\udcaf\""},      // an overlong '/' in three bytes
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},      // a surrogate
      {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // past U+10FFFF
      {"\xc3\xa9\xc3", "\"\xc3\xa9\\udcc3\""},
  };
  for (const auto& [bytes, json] : cases) EXPECT_EQ(jsonString(bytes), json) << bytes;
}

std::string written(const std::function<void(JsonWriter&)>& write) {
  char* buffer = nullptr;
  size_t length = 0;
  std::FILE* out = ::open_memstream(&buffer, &length);
  {
    JsonWriter json(out);
    write(json);
  }
  // The buffer and length that open_memstream fills are only sure to be current after a flush or a
  // close, so the stream is closed before they are read. The buffer is then the caller's to free.
  std::fclose(out);
  std::string text(buffer, length);
  std::free(buffer);
  return text;
}

TEST(JsonWriter, LaysOutLinesAndInlineContainersAndClosesWhatIsLeftOpen) {
  using Layout = JsonWriter::Layout;
  EXPECT_EQ(written([](JsonWriter& json) {
              json.beginObject();
              json.key("n");
              // The cast picks the overload: a plain int converts equally well to int64_t and to
              // double, so the call would be ambiguous.
              json.number(int64_t{-3});
              json.key("list");
              json.beginArray();
              json.beginObject(Layout::Inline);
              json.key("x");
              json.number(4.8589e-05);
              json.key("ok");
              json.boolean(true);
              json.end();
              json.null();
              json.end();
              json.key("empty");
              // A container laid out in lines but left empty stays "[]", with no line break
              // between its brackets.
              json.beginArray();
              json.end();
              json.key("inf");
              // The finite check comes before the format counts: "%g" alone would print inf, which
              // is not JSON.
              json.number(INFINITY, "%g");
              json.end();
            }),
            "{\n  \"n\": -3,\n  \"list\": [\n    {\"x\": 4.8589e-05, \"ok\": true},\n    null\n  ],\n"
            "  \"empty\": [],\n  \"inf\": null\n}\n");
  EXPECT_EQ(written([](JsonWriter& json) {
              json.beginObject();
              json.key("keys");
              json.beginArray(Layout::Inline);
              json.string("a");
              json.endAll();
            }),
            "{\n  \"keys\": [\"a\"]\n}\n");
}

}  // namespace
}  // namespace ftindex::tool
