// The one way the core ends a run early. A fatal condition (a corrupted page, an overfull page at
// write time, a failed write, a missing parameter file, ...) is raised as a Fatal carrying its
// message and exit status; only a program's main prints the message and turns it into the status.
// Every write reaches its file before it returns (there is no buffering below io::File), so nothing
// written before the condition is lost on this path.
#pragma once

#include <cstdarg>
#include <string>

namespace ftindex {

struct Fatal {
  int status;           // -1 or -2: the process ends with it (the shell sees 255 or 254)
  std::string message;  // printed as it stands, before the program ends
  bool toErrorStream = false;  // the growth-factor diagnostic goes to the error stream
};

// Formats the message printf-style and throws it as a Fatal with `status`.
[[noreturn]] void die(int status, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The same, on the error stream.
[[noreturn]] void dieOnErrorStream(int status, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The same, from a va_list, which it leaves for the caller to end.
std::string vformat(const char* fmt, va_list args);

}  // namespace ftindex
