/*
 * Gives fuzz targets a per-process scratch directory and a way to open, snapshot, compare and
 * reset databases in it. Opening goes from the directory to "parms", then an emptied DOCNAMES,
 * then setparms and dbopen. For a database kept open between inputs, imageOf copies its four
 * files, holds compares them with such a copy, and restore puts the copy back. Failed checks in
 * these helpers end in require, which aborts, whereas completes turns a fatal error into a false
 * result.
 */
#include "fuzzing.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "util/status.h"
#include "db/database.h"

namespace ftindex::fuzzing {
namespace {

class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ftindex-fuzz-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string must be writable and is kept only after
    // the call.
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

std::string bytesOf(const io::MappedFile& file) {
  const size_t size = static_cast<size_t>(file.size());
  const unsigned char* bytes = file.bytes(0, size);
  return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(bytes), size);
}

// Sizes are compared first, so memcmp never reads past the file's end, and an empty image needs no
// bytes at all.
bool fileHolds(const io::MappedFile& file, std::string_view bytes) {
  return file.size() == static_cast<int64_t>(bytes.size()) &&
         (bytes.empty() || std::memcmp(file.bytes(0, bytes.size()), bytes.data(), bytes.size()) == 0);
}

void restoreFile(io::MappedFile& file, std::string_view bytes) {
  if (fileHolds(file, bytes)) return;
  // A 512-byte file restored to a 300-byte image is cut to 300 first, then all 300 bytes are
  // rewritten, even if only one differed.
  if (file.size() != static_cast<int64_t>(bytes.size())) file.truncate(static_cast<int64_t>(bytes.size()));
  if (!bytes.empty()) file.writeAt(0, bytes.data(), bytes.size());
}

}  // namespace

const std::string& scratchDir() {
  static ScratchDir dir;
  return dir.path();
}

std::string scratchPath(const std::string& name) { return scratchDir() + "/" + name; }

void writeScratch(const std::string& name, std::string_view bytes) {
  // Over the old bytes, then cut to length: the memory file system keeps the pages the file
  // already has, where emptying it first would free them all and take them again on every input.
  const int fd = ::open(scratchPath(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  require(fd >= 0, "a scratch file can be opened");
  // pwrite may take fewer bytes than asked, so each round resumes at done; a result of 0 fails the
  // check instead of looping forever.
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    require(n > 0, "a scratch file can be written");
    done += static_cast<size_t>(n);
  }
  // If 4 bytes replace 10, the writes cover offsets 0 to 3 and this drops the 6 old bytes left
  // behind.
  require(::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0, "a scratch file can be cut to length");
  ::close(fd);
}

std::FILE* discard() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

void writeScratchParms(int pageSize, double gf, const std::string& subdir, WordFormat words) {
  // Nothing under test writes "parms": each holds what was last written here.
  static std::map<std::string, std::string> written;
  std::string parms = parmsText(pageSize, gf, words);
  if (written[subdir] == parms) return;
  writeScratch(subdir.empty() ? PARMSFILE : subdir + "/" + PARMSFILE, parms);
  // Recorded only after the write, under the subdirectory's name, so equal parameters skip the
  // file next time.
  written[subdir] = std::move(parms);
}

Status openScratchDb(Database& db, int pageSize, double gf, const std::string& subdir, WordFormat words) {
  const std::string dir = subdir.empty() ? scratchDir() : scratchPath(subdir);
  std::error_code ignored;
  // An existing directory is fine here; if none could be made, writing DOCNAMES below fails its
  // check.
  std::filesystem::create_directory(dir, ignored);
  writeScratchParms(pageSize, gf, subdir, words);
  // Names are recorded beside the documents: an empty DOCNAMES keeps one run's from the next.
  writeScratch(subdir.empty() ? DOCNAMESFILE : subdir + "/" + DOCNAMESFILE, "");
  if (Status parms = setparms(db, dir); !parms.ok()) return parms;
  return dbopen(db, dir);
}

DatabaseImage imageOf(const Database& db) {
  return DatabaseImage{bytesOf(db.postings().file()), bytesOf(db.tree().file()), bytesOf(db.text().file()),
                       bytesOf(db.names().file())};
}

bool holds(const Database& db, const DatabaseImage& image) {
  return fileHolds(db.postings().file(), image.postings) && fileHolds(db.tree().file(), image.btree) &&
         fileHolds(db.text().file(), image.text) && fileHolds(db.names().file(), image.names);
}

void restore(Database& db, const DatabaseImage& image) {
  // A fatal error while restoring must not pass for an orderly ending, since the next input would
  // start from a half-restored database.
  require(completes([&] {
            restoreFile(db.postings().file(), image.postings);
            restoreFile(db.tree().file(), image.btree);
            restoreFile(db.text().file(), image.text);
            restoreFile(db.names().file(), image.names);
            // A store over the restored file: the old one remembers where its records ended.
            db.names() = NameStore(std::move(db.names().file()));
          }),
          "a database's files can be restored");
}

bool completes(const std::function<void()>& f) { return statusOf(f).ok(); }

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace ftindex::fuzzing
