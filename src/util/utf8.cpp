#include "util/utf8.h"

#include <cassert>

namespace ftindex {
namespace {

// The length of the sequence `lead` begins, and the range of its second byte, narrowed where the
// whole range would let in an overlong form, a surrogate or a value past U+10FFFF; length 0 for a
// byte that begins none.
struct Shape {
  size_t length;
  unsigned char low = 0x80, high = 0xBF;
};

constexpr Shape shapeOf(unsigned char lead) {
  if (lead < 0x80) return {1};
  if (lead >= 0xC2 && lead <= 0xDF) return {2};
  if (lead == 0xE0) return {3, 0xA0};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3};
  if (lead == 0xF0) return {4, 0x90};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {4};
  return {0};
}

}  // namespace

size_t utf8SequenceAt(std::string_view s, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const Shape shape = shapeOf(byte(0));
  if (shape.length <= 1) return shape.length;
  if (s.size() - at < shape.length || byte(1) < shape.low || byte(1) > shape.high) return 0;
  for (size_t i = 2; i < shape.length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return shape.length;
}

bool isValidUtf8(std::string_view s) {
  for (size_t at = 0; at < s.size();) {
    const size_t length = utf8SequenceAt(s, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

void appendUtf8(std::string& out, char32_t c) {
  assert(c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF));
  const auto put = [&](char32_t b) { out += static_cast<char>(b); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | c >> 6);
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | c >> 12);
    put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | c >> 18);
    put(0x80 | (c >> 12 & 0x3F));
    put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

}  // namespace ftindex
