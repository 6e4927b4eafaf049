// The problems a check finds: each is one line of text naming the page, key or offset at fault.
// Lines go to a sink as they are found, so a badly damaged file costs output, not memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ftindex {

class Problems {
 public:
  using Sink = std::function<void(const std::string& line)>;

  // Problems go to `sink`; without one they are only counted.
  explicit Problems(Sink sink = {}) : sink_(std::move(sink)) {}

  // Formats one problem printf-style (without a newline) and hands it to the sink.
  void report(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  uint64_t count() const { return count_; }

 private:
  Sink sink_;
  uint64_t count_ = 0;
};

// `key` in double quotes, each byte that is not printable ASCII (and each quote or backslash)
// escaped as \xNN, so that a damaged key can't break a problem line.
std::string quoted(std::string_view key);

}  // namespace ftindex
