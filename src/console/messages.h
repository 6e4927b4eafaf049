// How the console turns what the core reports into its ending: which errors end a run, with
// which exit status, and where their words (messages/messages.h) go.
#pragma once

#include <cstdio>

#include "messages/messages.h"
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

// Where the words of `status` go: the error stream for a condition that keeps the console from
// using the database at all (messages::onErrorStream), standard output with every other message.
inline std::FILE* streamOf(const Status& status) { return messages::onErrorStream(status) ? stderr : stdout; }

// Prints the words of `status` to `out` as they stand, any byte of them (a damaged page's type
// byte may be 0).
inline void printMessage(std::FILE* out, const Status& status) {
  const std::string lines = messages::linesOf(status);
  std::fwrite(lines.data(), 1, lines.size(), out);
}

// Prints the line of `notice` to `out`.
inline void printNotice(std::FILE* out, const Notice& notice) {
  const std::string line = messages::lineOf(notice);
  std::fwrite(line.data(), 1, line.size(), out);
}

}  // namespace ftindex
