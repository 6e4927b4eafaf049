/*
 * Throws a Status as a StatusError, and formats printf-style text.
 */
#include "util/status.h"

#include <cstdio>

namespace ftindex {

void raise(Status status) { throw StatusError(std::move(status)); }

std::string vformat(const char* fmt, va_list args) {
  va_list copy;
  // Measuring the length uses up a va_list, so it gets a copy and `args` stays fresh for the
  // writing.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string s(n > 0 ? n : 0, '\0');
  if (n > 0) std::vsnprintf(s.data(), s.size() + 1, fmt, args);
  return s;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = vformat(fmt, args);
  va_end(args);
  return s;
}

}  // namespace ftindex
