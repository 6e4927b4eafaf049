#include "db/parms.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "db/database.h"
#include "util/dirlock.h"
#include "util/directory.h"
#include "util/file.h"

namespace ftindex {
namespace {

// A parameter file is a few bytes; more than this is not read.
constexpr size_t kMaxParmsBytes = 1 << 20;

// The first kMaxParmsBytes of `file`, read a small piece at a time: a buffer of the whole limit
// would cost more than the rest of opening a database.
std::string readUpToLimit(const io::File& file) {
  std::string text;
  char piece[4096];
  while (text.size() < kMaxParmsBytes) {
    const size_t wanted = std::min(sizeof piece, kMaxParmsBytes - text.size());
    const size_t got = file.readAt(static_cast<int64_t>(text.size()), piece, wanted);
    text.append(piece, got);
    if (got < wanted) break;  // the end of the file
  }
  return text;
}

// Growth factor `gf` violates the bound `violated`.
Status growthFactorViolates(double gf, Status::Condition violated) {
  return Status::invalid(violated, Status::Facts{.detail = growthFactorText(gf)});
}

}  // namespace

Result<Parms> parseParms(std::string_view text) {
  const std::string s(text);  // strtol and sscanf need a terminator
  const char* start = s.c_str();
  char* afterSize;
  const long size = std::strtol(start, &afterSize, 10);  // as %d: white space, a sign, digits
  double gf;
  if (afterSize == start || std::sscanf(afterSize, "%lf", &gf) != 1)
    return Status::invalid(Status::Condition::ParmsUnreadable);
  if (size < kMinPageSize) return Status::invalid(Status::Condition::PageSizeTooSmall, Status::Facts{.number = kMinPageSize});
  if (size > kMaxPageSize) return Status::invalid(Status::Condition::PageSizeTooLarge, Status::Facts{.number = kMaxPageSize});
  if (!(gf >= 1.5)) return growthFactorViolates(gf, Status::Condition::GrowthFactorTooSmall);
  if (gf > kMaxGrowthFactor) return growthFactorViolates(gf, Status::Condition::GrowthFactorTooLarge);
  return Parms{static_cast<int>(size), gf, buildListSize(gf)};
}

std::string growthFactorText(double gf) {
  char number[64];
  return std::string(number, std::to_chars(number, number + sizeof number, gf).ptr);
}

Result<Parms> readParms(const std::string& dir) {
  const std::optional<io::Directory> at = io::Directory::open(dir);
  std::optional<io::File> file = at ? at->openEntry(PARMSFILE, io::File::Mode::ReadOnly) : std::nullopt;
  if (!file && errno == ELOOP) return io::symbolicLink(at->pathOf(PARMSFILE));
  if (!file) return Status::notFound(Status::Condition::ParmsNotFound);
  std::string text;
  Status read = statusOf([&] { text = readUpToLimit(*file); });
  if (!read.ok()) return read;
  return parseParms(text);
}

Status writeParms(const std::string& dir, const std::string& text) {
  const std::string partial = std::string(PARMSFILE) + ".new";
  return statusOf([&] {
    const std::optional<io::Directory> at = io::Directory::open(dir);
    if (!at) io::failed(Status::Action::Open, io::directoryName(dir));
    at->removeEntry(partial);
    std::optional<io::File> file = at->openEntry(partial, io::File::Mode::CreateNew);
    if (!file) raise(io::entryFailure(Status::Action::Create, at->pathOf(PARMSFILE), errno));
    try {
      file->writeAt(0, text.data(), text.size());
    } catch (const StatusError&) {
      at->removeEntry(partial);
      throw;
    }
    file->close();
    if (!at->renameEntry(partial, PARMSFILE)) io::failed(Status::Action::Create, at->pathOf(PARMSFILE));
  });
}

}  // namespace ftindex
