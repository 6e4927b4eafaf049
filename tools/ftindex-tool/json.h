// The JSON that ftindex-tool writes for --json: one writer, through which every command's JSON
// goes, streamed to its file as the answer is found.
//
// Strings are written from bytes, which need not be text: keys and document names are whatever
// bytes the files hold. Well-formed UTF-8 is written as it is, but for '"' and '\' (escaped as
// \" and \\) and the control characters U+0000 to U+001F and U+007F (as \u00XX). Each byte that
// is not part of a well-formed UTF-8 sequence (a stray continuation byte, a sequence cut short,
// an overlong form, a surrogate, a code point past U+10FFFF), always one of 80 to FF, is written
// as \udcXX, XX its value: a lone low surrogate, which no character written as UTF-8 ever gives.
// So every string reads back to its bytes, and a reader can tell where they were not text: the
// characters U+DC80 to U+DCFF stand for the bytes 80 to FF, every other character for its UTF-8
// (Python's "surrogateescape": text.encode("utf-8", "surrogateescape")).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace ftindex::tool {

// `bytes` as a JSON string, quotes included.
std::string jsonString(std::string_view bytes);

class JsonWriter {
 public:
  // How a container lays out its elements: one per line, indented by two blanks a level, or on
  // one line after the opening bracket.
  enum class Layout { Lines, Inline };

  explicit JsonWriter(std::FILE* out) : out_(out) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void beginObject(Layout layout = Layout::Lines);
  void beginArray(Layout layout = Layout::Lines);
  // Ends the innermost open object or array; the outermost ends its line.
  void end();
  // Ends every object and array still open: after an answer cut short, the document is whole.
  void endAll();

  // The name of the next member of the object open innermost.
  void key(std::string_view name);

  void string(std::string_view bytes);
  void number(int64_t value);
  // `value` in the fewest digits that read back as it, or null where JSON has no number for it
  // (inf, NaN); with `format`, as that printf format prints it.
  void number(double value);
  void number(double value, const char* format);
  void boolean(bool value);
  void null();

 private:
  struct Level {
    Layout layout;
    char closer;
    bool empty = true;
  };
  void begin(char opener, char closer, Layout layout);
  // Writes `digits`, the number `value`, or null when it is not finite.
  void finite(double value, std::string_view digits);
  // What goes before an element: a comma after the one before it, and its line and indentation.
  void beforeElement();
  // A new line, indented to the depth of the containers open.
  void newLine();

  std::FILE* out_;
  std::vector<Level> open_;
  bool afterKey_ = false;  // a member's name is written, its value not yet
};

}  // namespace ftindex::tool
