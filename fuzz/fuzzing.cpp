#include "fuzzing.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "util/status.h"
#include "db/database.h"

namespace ftindex::fuzzing {
namespace {

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ftindex-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) require(false, "a scratch directory can be made");
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

const std::string& scratchDir() {
  static ScratchDir dir;
  return dir.path();
}

std::string scratchPath(const std::string& name) { return scratchDir() + "/" + name; }

void writeScratch(const std::string& name, std::string_view bytes) {
  std::ofstream(scratchPath(name), std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

std::string readScratch(const std::string& name) {
  std::ifstream in(scratchPath(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::FILE* discard() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

Status openScratchDb(Database& db, int pageSize, double gf) {
  writeScratch(PARMSFILE, std::to_string(pageSize) + " " + std::to_string(gf) + "\n");
  writeScratch(DOCNAMESFILE, "");
  if (Status parms = setparms(db, scratchDir()); !parms.ok()) return parms;
  return dbopen(db, scratchDir());
}

bool completes(const std::function<void()>& f) { return statusOf(f).ok(); }

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace ftindex::fuzzing
