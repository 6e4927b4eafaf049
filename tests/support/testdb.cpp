/*
 * Sets up a scratch database whose printed output is captured in memory and read in increments,
 * and turns a raised StatusError into a value.
 */
#include "support/testdb.h"

#include <gtest/gtest.h>


namespace ftindex::testing {

TestDb::TestDb(int pageSize, double gf) {
  char parms[64];
  std::snprintf(parms, sizeof parms, "%d %g\n", pageSize, gf);
  dir_.write(PARMSFILE, parms);
  out_ = ::open_memstream(&buffer_, &length_);
  EXPECT_TRUE(setparms(db_, dir_.path()).ok());
  EXPECT_TRUE(dbopen(db_, dir_.path()).ok());
}

TestDb::~TestDb() {
  dbclose(db_);
  // Closing flushes and may move the buffer, so it is freed only afterwards.
  std::fclose(out_);
  std::free(buffer_);
}

std::string TestDb::output() {
  // Only a flush brings buffer_ and length_ up to date; after 5 bytes, then 3 more, the second
  // call returns bytes 5 to 7.
  std::fflush(out_);
  std::string s(buffer_ + consumed_, length_ - consumed_);
  consumed_ = length_;
  return s;
}

std::string TestDb::document(const std::string& name, const std::string& text) const {
  dir_.write(name, text);
  return dir_.file(name);
}

Status expectRaised(const std::function<void()>& f) {
  try {
    f();
  } catch (const StatusError& error) {
    return error.status();
  }
  ADD_FAILURE() << "the operation was expected to end";
  return Status();
}

}  // namespace ftindex::testing
