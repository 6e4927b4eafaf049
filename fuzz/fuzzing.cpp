#include "fuzzing.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "util/fatal.h"
#include "db/open.h"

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

void openScratchDb(Database& db, int pageSize, double gf) {
  writeScratch(PARMSFILE, std::to_string(pageSize) + " " + std::to_string(gf) + "\n");
  db.out = discard();
  setparms(db, scratchDir());
  dbopen(db, scratchDir());
}

bool runFatal(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const Fatal&) {
    return false;
  }
}

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace ftindex::fuzzing
