#include "support/testdb.h"

#include <gtest/gtest.h>

#include "db/open.h"

namespace ftindex::testing {

TestDb::TestDb(int pageSize, double gf) {
  char parms[64];
  std::snprintf(parms, sizeof parms, "%d %g\n", pageSize, gf);
  dir_.write(PARMSFILE, parms);
  db_.out = ::open_memstream(&buffer_, &length_);
  setparms(db_, dir_.path());
  dbopen(db_, dir_.path());
  output();  // the creation messages are the business of the tests that ask for them
}

TestDb::~TestDb() {
  dbclose(db_);
  std::fclose(db_.out);
  std::free(buffer_);
}

std::string TestDb::output() {
  std::fflush(db_.out);
  std::string s(buffer_ + consumed_, length_ - consumed_);
  consumed_ = length_;
  return s;
}

std::string TestDb::document(const std::string& name, const std::string& text) const {
  dir_.write(name, text);
  return dir_.file(name);
}

Fatal expectFatal(const std::function<void()>& f) {
  try {
    f();
  } catch (const Fatal& fatal) {
    return fatal;
  }
  ADD_FAILURE() << "the run was expected to end";
  return Fatal{0, ""};
}

}  // namespace ftindex::testing
