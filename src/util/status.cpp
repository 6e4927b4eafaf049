/*
 * Renders a Status as one line for logs, following its chain of causes, on top of a printf-style
 * formatter that measures its text before writing it.
 */
#include "util/status.h"

#include <cstdio>
#include <ostream>

namespace ftindex {

void raise(Status status) { throw StatusError(std::move(status)); }

std::string Status::toString() const {
  // Indexed by the value of Code, so the order here must follow that enum; a code added there
  // needs its word here.
  static const char* const kCodes[] = {"ok", "not found", "refused", "corrupted", "aborted", "I/O error", "in use",
                                       "invalid"};
  std::string s = format("%s (condition %d)", kCodes[static_cast<int>(code_)], static_cast<int>(condition_));
  if (!facts_.file.empty()) s += " file " + facts_.file;
  if (!facts_.name.empty()) s += " name " + facts_.name;
  if (!facts_.key.empty()) s += " key " + facts_.key;
  if (!facts_.detail.empty()) s += " detail " + facts_.detail;
  if (!facts_.operation.empty()) s += " met by " + facts_.operation;
  // Unset is -1, so page or offset 0 is still printed.
  if (facts_.where >= 0) s += format(" at %lld", static_cast<long long>(facts_.where));
  // Both numbers appear when either is set: 5 and 0 give " numbers 5 0".
  if (facts_.number != 0 || facts_.other != 0)
    s += format(" numbers %lld %lld", static_cast<long long>(facts_.number), static_cast<long long>(facts_.other));
  if (facts_.systemError != 0)
    s += format(" errno %d on action %d", facts_.systemError, static_cast<int>(facts_.action));
  if (cause_) s += ", because " + cause_->toString();
  return s;
}

void PrintTo(const Status& status, std::ostream* os) { *os << status.toString(); }

std::string vformat(const char* fmt, va_list args) {
  va_list copy;
  // Measuring uses up a va_list, so it works on a copy and `args` stays fresh for the second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string s(n > 0 ? n : 0, '\0');
  // The extra byte is for the terminating NUL, which lands on the string's own.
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
