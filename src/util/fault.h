// Write faults for tests, in the manner of LevelDB's fault-injection environment.
//
// Every write that File makes (writeAt and truncate, one per call) passes this hook first, as do
// the stores of a MappedFile (util/mappedfile.h), syncs, and renames within a Directory. Armed,
// the hook counts those writes and makes the N-th one either fail as a full disk does (nothing is
// written and the write raises its I/O error, "cannot write FILE: No space left on device") or end the
// process just before it, as a crash would: _exit(kCrashStatus), nothing written, nothing flushed,
// no destructor run. A test walks N from 1 to the number of writes an operation makes and checks
// what each crash leaves behind.
//
// Disarmed, which is how every program runs unless told otherwise, a write costs one test of a
// flag that is never set. The hook is process-wide and meant for one thread.
#pragma once

#include <cstdint>

namespace ftindex::io::fault {

enum class Action {
  Fail,  // the write fails with ENOSPC
  Exit,  // the process ends at once with kCrashStatus
};

// The exit status of a process stopped by the hook.
inline constexpr int kCrashStatus = 86;

// Arms the hook: counting afresh, the `n`-th write from now (1 is the next one) takes `action`.
// The writes after it run normally again.
void failWrite(uint64_t n, Action action);

// Counts writes from now on without failing any.
void countWrites();

// Stops counting and failing.
void disarm();

// Writes passed since the hook was last armed or told to count.
uint64_t writes();

// While one lives, writes pass the hook uncounted and never fail: undoing a change that a failed
// write stopped must not be stopped by the same hook.
class Suspended {
 public:
  Suspended();
  ~Suspended();
  Suspended(const Suspended&) = delete;
  Suspended& operator=(const Suspended&) = delete;

 private:
  bool wasArmed_;
};

// In a build with the CMake option FTINDEX_FAULT_INJECTION, arms the hook from the environment
// variable FTINDEX_FAULT_WRITE, "N:fail" or "N:exit", so that the real programs can be stopped at
// their N-th write from outside; a malformed value is ignored. Elsewhere it does nothing and the
// environment is never read.
void armFromEnvironment();

namespace detail {
extern bool armed;
bool countWrite();  // true when this write is to fail; ends the process for Action::Exit
}  // namespace detail

// Called by File before each write: true when the write must fail (errno is then ENOSPC).
inline bool writeFails() {
  if (__builtin_expect(detail::armed, false)) return detail::countWrite();
  return false;
}

}  // namespace ftindex::io::fault
