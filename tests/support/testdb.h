// An open database in a temporary directory, with its output captured, for in-process tests.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "util/def.h"
#include "util/fatal.h"
#include "support/tempdir.h"

namespace ftindex::testing {

class TestDb {
 public:
  // Writes "parms" with `pageSize` and `gf`, then opens (creating) the database.
  explicit TestDb(int pageSize = 256, double gf = 1.5);
  ~TestDb();

  Database& db() { return db_; }
  const TempDir& dir() const { return dir_; }

  // What the database printed since the last call.
  std::string output();

  // The bytes of a file of the database directory.
  std::string file(const std::string& name) const { return dir_.read(name); }

  // Writes an input document into the directory and returns its path.
  std::string document(const std::string& name, const std::string& text) const;

 private:
  TempDir dir_;
  Database db_;
  char* buffer_ = nullptr;
  size_t length_ = 0;
  size_t consumed_ = 0;
};

// Runs `f`, which must end the run; returns the Fatal it raised.
Fatal expectFatal(const std::function<void()>& f);

}  // namespace ftindex::testing
