// A one-line progress display for a terminal: items (documents, files) and bytes done out of the
// totals, the rate and the time left, redrawn in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace ftindex {

struct Progress {
  int64_t done = 0;  // items done so far, of total
  int64_t total = 0;
  int64_t bytes = 0;  // bytes done so far, of totalBytes
  int64_t totalBytes = 0;
};

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  // A line for `out` that starts with "LABEL: " and counts its items as `items` ("documents").
  ProgressLine(std::FILE* out, std::string label, std::string items)
      : out_(out), label_(std::move(label)), items_(std::move(items)), start_(Clock::now()) {}

  // Redraws the line, at most ten times a second but always when everything is done; ends the
  // line then.
  void update(const Progress& progress);

  // Wipes the line, so that a message can take its place; the next update draws it again.
  void clear();

  // The text of the line for `progress` after `elapsed` seconds; the time left only after a few
  // seconds or a few percent of the bytes.
  std::string text(const Progress& progress, double elapsed) const;

 private:
  std::FILE* out_;
  std::string label_;
  std::string items_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_{};
  size_t drawn_ = 0;  // the length of the line on the terminal, 0 when there is none
};

// `bytes` with a binary unit: "512 B", "1.5 KiB", "3.2 MiB", "1.1 GiB".
std::string humanBytes(double bytes);

// `seconds` rounded to what a person reads: "42 s", "3 min 05 s", "2 h 07 min".
std::string humanDuration(double seconds);

// `n` things, in the singular for one: "1 file", "2 files".
std::string counted(int64_t n, const char* thing);

}  // namespace ftindex
