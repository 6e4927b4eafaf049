#include "progress.h"

#include "util/status.h"

namespace ftindex {

std::string humanBytes(double bytes) {
  if (bytes < 1024) return format("%.0f B", bytes);
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  for (bytes /= 1024; bytes >= 1024 && unit < 3; bytes /= 1024) ++unit;
  return format("%.1f %s", bytes, units[unit]);
}

std::string ProgressLine::text(const RebuildProgress& p, double elapsed) {
  double rate = elapsed > 0 ? static_cast<double>(p.bytes) / elapsed : 0;
  return format("rebuild: %lld/%lld documents, %s/%s, %s/s", static_cast<long long>(p.documents),
                static_cast<long long>(p.totalDocuments), humanBytes(static_cast<double>(p.bytes)).c_str(),
                humanBytes(static_cast<double>(p.totalBytes)).c_str(), humanBytes(rate).c_str());
}

void ProgressLine::update(const RebuildProgress& p) {
  const Clock::time_point now = Clock::now();
  const bool finished = p.documents == p.totalDocuments && p.bytes == p.totalBytes;
  if (!finished && now - lastDrawn_ < std::chrono::milliseconds(100)) return;
  lastDrawn_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  // Blanks after the text wipe what a longer earlier line left.
  std::fprintf(out_, "\r%s   %s", text(p, elapsed).c_str(), finished ? "\n" : "");
  std::fflush(out_);
}

}  // namespace ftindex
