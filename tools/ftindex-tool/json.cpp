/*
 * Writes JSON to a stdio stream piece by piece, without building a document in memory. The writer
 * keeps a stack of open objects and arrays, each with its layout, closing character and whether it
 * is still empty. Every key and value first passes through beforeElement, which uses the top of
 * that stack to put commas, spaces and line breaks. A key sets a flag that makes the next value
 * follow it directly. The caller must match each begin with an end, or finish with endAll.
 */
#include "json.h"

#include <charconv>
#include <cmath>

#include "util/status.h"

namespace ftindex::tool {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `s` (at least one byte long), or
// 0 when there is none: the lead byte and the range its second byte must lie in rule out the
// overlong forms, the surrogates and what lies past U+10FFFF.
size_t utf8Sequence(std::string_view s) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(0);
  size_t length;
  unsigned char low = 0x80, high = 0xbf;  // of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    // E0 80 80 would spell U+0000 in three bytes; from A0 on, the code point really needs three.
    if (lead == 0xe0) low = 0xa0;
    // ED A0 80 would be U+D800, the first surrogate.
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // The length is tested first, so a sequence cut off by the end of the string is never read past
  // it.
  if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(k) < 0x80 || byte(k) > 0xbf) return 0;
  return length;
}

}  // namespace

std::string jsonString(std::string_view bytes) {
  std::string out = "\"";
  for (size_t at = 0; at < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[at]);
    if (c == '"' || c == '\\') {
      (out += '\\') += static_cast<char>(c);
      ++at;
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
      ++at;
    } else if (size_t length = c >= 0x80 ? utf8Sequence(bytes.substr(at)) : 0) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {  // a control character, or a byte that is not UTF-8
      out += format(c < 0x80 ? "\\u%04x" : "\\udc%02x", c);
      ++at;
    }
  }
  return out + "\"";
}

void JsonWriter::beginObject(Layout layout) { begin('{', '}', layout); }

void JsonWriter::beginArray(Layout layout) { begin('[', ']', layout); }

void JsonWriter::begin(char opener, char closer, Layout layout) {
  // Must come before the push: the separator belongs to the enclosing level, not to the one being
  // opened.
  beforeElement();
  std::fputc(opener, out_);
  open_.push_back(Level{layout, closer});
}

// Needs an open level. The level is popped before newLine, so the closer is indented like its
// parent; an empty one closes on the same line, as {} or [].
void JsonWriter::end() {
  const Level level = open_.back();
  open_.pop_back();
  if (level.layout == Layout::Lines && !level.empty) newLine();
  std::fputc(level.closer, out_);
  if (open_.empty()) std::fputc('\n', out_);
}

void JsonWriter::endAll() {
  // A key still waiting for its value gets null, since closing right after it would leave invalid
  // JSON.
  if (afterKey_) null();
  while (!open_.empty()) end();
}

void JsonWriter::key(std::string_view name) {
  beforeElement();
  // %s is enough here, as jsonString escapes NUL bytes.
  std::fprintf(out_, "%s: ", jsonString(name).c_str());
  afterKey_ = true;
}

void JsonWriter::beforeElement() {
  if (afterKey_) {
    afterKey_ = false;
    // The key has already written the separator and marked the level as not empty.
    return;
  }
  if (open_.empty()) return;
  Level& level = open_.back();
  if (!level.empty) std::fputc(',', out_);
  if (level.layout == Layout::Lines)
    newLine();
  else if (!level.empty)
    std::fputc(' ', out_);
  level.empty = false;
}

// Pads an empty string to two spaces per open level: four at depth 2.
void JsonWriter::newLine() { std::fprintf(out_, "\n%*s", static_cast<int>(2 * open_.size()), ""); }

void JsonWriter::string(std::string_view bytes) {
  beforeElement();
  const std::string s = jsonString(bytes);
  std::fwrite(s.data(), 1, s.size(), out_);
}

void JsonWriter::number(int64_t value) {
  beforeElement();
  std::fprintf(out_, "%lld", static_cast<long long>(value));
}

void JsonWriter::number(double value) {
  char digits[32];
  // to_chars gives the shortest digits that read back as the same double, so 0.1 stays 0.1; these
  // fit in 32 characters.
  const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
  finite(value, std::string_view(digits, written.ptr - digits));
}

void JsonWriter::number(double value, const char* fmt) { finite(value, format(fmt, value)); }

void JsonWriter::finite(double value, std::string_view digits) {
  // JSON has no infinity or NaN. This returns before beforeElement because null calls it itself,
  // and a second call would add another separator.
  if (!std::isfinite(value)) return null();
  beforeElement();
  std::fwrite(digits.data(), 1, digits.size(), out_);
}

void JsonWriter::boolean(bool value) {
  beforeElement();
  std::fputs(value ? "true" : "false", out_);
}

void JsonWriter::null() {
  beforeElement();
  std::fputs("null", out_);
}

}  // namespace ftindex::tool
