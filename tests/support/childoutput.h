// A child process with a standard output of the test's choosing, for tests of what a program does
// when standard output fails: the child runs alone, so closing its standard output leaves the
// test's own untouched.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace ftindex::testing {

// Standard output's buffer in the child, made sure of.
inline constexpr size_t kChildBuffer = 4096;

// Runs `finish` in a child whose standard output is descriptor `out` (closed when -1), after
// `bytes` bytes written to it one at a time; returns what `finish` reports, with the child's
// standard error.
inline std::string inChild(int out, size_t bytes, const std::function<std::string()>& finish) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  std::fflush(nullptr);  // nothing of this process's own output is left for the child to write
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(report[1], STDERR_FILENO);
    if (out >= 0) ::dup2(out, STDOUT_FILENO);
    else ::close(STDOUT_FILENO);
    ::signal(SIGPIPE, SIG_IGN);
    std::setvbuf(stdout, nullptr, _IOFBF, kChildBuffer);
    for (size_t k = 0; k < bytes; ++k) std::fputc('x', stdout);
    const std::string said = finish();
    std::fputs(said.c_str(), stderr);
    std::fflush(stderr);
    ::_exit(0);
  }
  ::close(report[1]);
  std::string said;
  char chunk[256];
  for (ssize_t n; (n = ::read(report[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return said;
}

}  // namespace ftindex::testing
