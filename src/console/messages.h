// How the console turns what the core reports into its ending: which errors end a run, with
// which exit status, and where their message goes.
#pragma once

#include <cstdio>

#include "util/status.h"

namespace ftindex {

// True for a fatal error, one that ends the run: a damaged file, a page too large or of an illegal
// type, a failed read or write, a database in use. A refusal (a file that can't be inserted, a
// key too long) is said and the run goes on.
inline bool endsRun(const Status& status) {
  return !status.ok() && status.code() != Status::Code::Refused && status.code() != Status::Code::NotFound;
}

// The exit status of a run that `status` ends: -2 for a page too large or of an illegal type,
// -1 for every other fatal error (the shell sees 254 and 255).
inline int exitStatusOf(const Status& status) { return status.code() == Status::Code::Aborted ? -2 : -1; }

// Where the message of `status` goes: the error stream for a diagnostic, standard output with
// every other message of the console.
inline std::FILE* streamOf(const Status& status) { return status.diagnostic() ? stderr : stdout; }

// Prints the message of `status` to `out` as it stands, any byte of it (a damaged page's type
// byte may be 0).
inline void printMessage(std::FILE* out, const Status& status) {
  std::fwrite(status.message().data(), 1, status.message().size(), out);
}

}  // namespace ftindex
