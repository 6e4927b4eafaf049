#include <climits>
#include <cmath>
#include <cstdlib>

#include "util/fatal.h"
#include "postings/sizeclass.h"
#include "db/open.h"

namespace ftindex {
namespace {

// A parameter file is a few bytes; more than this is not read.
constexpr size_t kMaxParmsBytes = 1 << 20;

}  // namespace

Parms parseParms(std::string_view text) {
  const std::string s(text);  // strtol and strtod need a terminator
  const char* start = s.c_str();
  char* afterSize;
  char* afterGf = nullptr;
  long size = std::strtol(start, &afterSize, 10);  // as %d: white space, a sign, digits
  double gf = afterSize == start ? 0.0 : std::strtod(afterSize, &afterGf);
  if (afterSize == start || afterGf == afterSize)
    die(-1, "file parms: expected a page size and a growth factor\n");
  if (size <= 0) die(-1, "file parms: page size must be positive\n");
  if (!(gf >= 1.5)) dieOnErrorStream(-1, "ftindex: file parms: growth factor %g violates gf>=1.5\n", gf);
  return Parms{static_cast<int>(size > INT_MAX ? INT_MAX : size), gf};
}

void setparms(Database& db, const std::string& dir) {
  std::optional<io::File> file = io::File::open(pathIn(dir, PARMSFILE), io::File::Mode::ReadOnly);
  if (!file) die(-1, "file parms not found\n");
  std::string text(kMaxParmsBytes, '\0');
  text.resize(file->readAt(0, text.data(), text.size()));
  Parms parms = parseParms(text);
  db.PAGESIZE = parms.PAGESIZE;
  db.GF = parms.GF;
  db.LISTSIZE = buildListSize(parms.GF);
}

}  // namespace ftindex
