// An open database in a temporary directory, with a stream to print to, for in-process tests.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "db/database.h"
#include "support/tempdir.h"
#include "util/status.h"

namespace ftindex {

// How a program ends on a fatal error the core raised: its exit status (-1, or -2 for a page too
// large or of an illegal type) and the message it prints.
struct Fatal {
  int status;
  std::string message;
};

namespace testing {

class TestDb {
 public:
  // Writes "parms" with `pageSize` and `gf`, then opens (creating) the database.
  explicit TestDb(int pageSize = 256, double gf = 1.5);
  ~TestDb();

  Database& db() { return db_; }
  const TempDir& dir() const { return dir_; }

  // A stream for the console's printers; output() returns what was printed to it.
  std::FILE* out() { return out_; }

  // What was printed to out() since the last call.
  std::string output();

  // The bytes of a file of the database directory.
  std::string file(const std::string& name) const { return dir_.read(name); }

  // Writes an input document into the directory and returns its path.
  std::string document(const std::string& name, const std::string& text) const;

 private:
  TempDir dir_;
  Database db_;
  std::FILE* out_ = nullptr;
  char* buffer_ = nullptr;
  size_t length_ = 0;
  size_t consumed_ = 0;
};

// Runs `f`, which must end the operation with a fatal error; returns how a program ends on it.
Fatal expectFatal(const std::function<void()>& f);

// The same for a Status returned: it must be a fatal error.
Fatal fatalOf(const Status& status);

}  // namespace testing
}  // namespace ftindex
