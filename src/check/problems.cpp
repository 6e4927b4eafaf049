/*
 * Counts each problem and, only when there is a sink, formats its text and hands it over; quoted()
 * makes a key fit for such a line.
 */
#include "check/problems.h"

#include <cstdarg>
#include <cstdio>

#include "util/status.h"

namespace ftindex {
void Problems::report(const char* fmt, ...) {
  ++count_;
  va_list args;
  va_start(args, fmt);
  if (sink_) sink_(vformat(fmt, args));
  va_end(args);
}

std::string quoted(std::string_view key) {
  std::string out = "\"";
  for (unsigned char c : key) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      // Holds the backslash, the x, two hex digits and the closing NUL.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out + "\"";
}

}  // namespace ftindex
