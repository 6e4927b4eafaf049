/*
 * Counts writes and makes a chosen one fail or end the process. The header's writeFails calls
 * countWrite only while armed is set; arming restarts the count, and disarming leaves it readable.
 */
#include "util/fault.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ftindex::io::fault {
namespace detail {
bool armed = false;
}  // namespace detail

namespace {

uint64_t written = 0;
uint64_t target = 0;  // the write that takes `action`; 0 for none
Action action = Action::Fail;

}  // namespace

void failWrite(uint64_t n, Action what) {
  written = 0;
  target = n;
  action = what;
  detail::armed = true;
}

void countWrites() { failWrite(0, Action::Fail); }

void disarm() {
  detail::armed = false;
  target = 0;
}

uint64_t writes() { return written; }

Suspended::Suspended() : wasArmed_(detail::armed) { detail::armed = false; }
Suspended::~Suspended() { detail::armed = wasArmed_; }

bool detail::countWrite() {
  // Raised before it is compared, so the first write is number 1 and a target of 0 stops none;
  // once past the target, later writes run.
  if (++written != target) return false;
  if (action == Action::Exit) ::_exit(kCrashStatus);
  errno = ENOSPC;
  return true;
}

void armFromEnvironment() {
#ifdef FTINDEX_FAULT_INJECTION
  const char* spec = std::getenv("FTINDEX_FAULT_WRITE");
  if (!spec) return;
  char* rest;
  unsigned long long n = std::strtoull(spec, &rest, 10);
  // "3:exit" gives n = 3 and leaves rest at ":exit".
  if (rest == spec || n == 0) return;
  if (std::strcmp(rest, ":fail") == 0) failWrite(n, Action::Fail);
  if (std::strcmp(rest, ":exit") == 0) failWrite(n, Action::Exit);
#endif
}

}  // namespace ftindex::io::fault
