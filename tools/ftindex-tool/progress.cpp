#include "progress.h"

#include <cmath>

#include "util/status.h"

namespace ftindex {

std::string humanBytes(double bytes) {
  if (bytes < 1024) return format("%.0f B", bytes);
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  for (bytes /= 1024; bytes >= 1024 && unit < 3; bytes /= 1024) ++unit;
  return format("%.1f %s", bytes, units[unit]);
}

std::string counted(int64_t n, const char* thing) {
  return format("%lld %s%s", static_cast<long long>(n), thing, n == 1 ? "" : "s");
}

std::string humanDuration(double seconds) {
  const long long s = std::llround(seconds);
  if (s < 60) return format("%lld s", s);
  if (s < 3600) return format("%lld min %02lld s", s / 60, s % 60);
  return format("%lld h %02lld min", s / 3600, s / 60 % 60);
}

namespace {

// The time left is estimated from the rate so far only once that says something: after a few
// seconds, or a few percent of the bytes. Before, the first files and the time it took to find
// them weigh too much.
constexpr double kEstimateAfterSeconds = 3;
constexpr double kEstimateAfterShare = 0.05;

bool estimates(const Progress& p, double elapsed) {
  return elapsed >= kEstimateAfterSeconds ||
         static_cast<double>(p.bytes) >= kEstimateAfterShare * static_cast<double>(p.totalBytes);
}

}  // namespace

std::string ProgressLine::text(const Progress& p, double elapsed) const {
  const double rate = elapsed > 0 ? static_cast<double>(p.bytes) / elapsed : 0;
  std::string line = format("%s: %lld/%lld %s, %s/%s, %s/s", label_.c_str(), static_cast<long long>(p.done),
                            static_cast<long long>(p.total), items_.c_str(),
                            humanBytes(static_cast<double>(p.bytes)).c_str(),
                            humanBytes(static_cast<double>(p.totalBytes)).c_str(), humanBytes(rate).c_str());
  if (rate > 0 && p.bytes < p.totalBytes && estimates(p, elapsed))
    line += ", " + humanDuration(static_cast<double>(p.totalBytes - p.bytes) / rate) + " left";
  return line;
}

void ProgressLine::update(const Progress& p) {
  const Clock::time_point now = Clock::now();
  const bool finished = p.done == p.total && p.bytes == p.totalBytes;
  if (!finished && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  const std::string line = text(p, std::chrono::duration<double>(now - start_).count());
  // Blanks after the text wipe what a longer earlier line left.
  std::fprintf(out_, "\r%s%*s%s", line.c_str(), static_cast<int>(drawn_ > line.size() ? drawn_ - line.size() : 0), "",
               finished ? "\n" : "");
  drawn_ = finished ? 0 : line.size();
  std::fflush(out_);
}

void ProgressLine::clear() {
  if (drawn_ == 0) return;
  std::fprintf(out_, "\r%*s\r", static_cast<int>(drawn_), "");
  drawn_ = 0;
  lastDrawn_ = {};
}

}  // namespace ftindex
