// A one-line progress display for a terminal: documents and bytes done out of the total, and the
// rate, redrawn in place.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "db/rebuild.h"

namespace ftindex {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressLine(std::FILE* out) : out_(out), start_(Clock::now()) {}

  // Redraws the line, at most ten times a second but always when everything is done; ends the
  // line then.
  void update(const RebuildProgress& progress);

  // The text of the line for `progress` after `elapsed` seconds.
  static std::string text(const RebuildProgress& progress, double elapsed);

 private:
  std::FILE* out_;
  Clock::time_point start_;
  Clock::time_point lastDrawn_{};
};

// `bytes` with a binary unit: "512 B", "1.5 KiB", "3.2 MiB", "1.1 GiB".
std::string humanBytes(double bytes);

}  // namespace ftindex
