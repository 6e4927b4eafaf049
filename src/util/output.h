// The end of a program's standard output. Results written there are delivered only once the
// stream is flushed and closed without an error: a full disk, /dev/full, a file-size limit or a
// pipe closed early (with SIGPIPE ignored) make a write fail, and stdio keeps the failure to
// itself unless asked. Both programs ask here, last thing before they exit.
#pragma once

#include "util/status.h"

namespace ftindex::io {

// Flushes and closes standard output. Ok, or an I/O error that names it, "write error on
// standard output: <system error>\n", when a write to it failed, at the end or before. stdio
// keeps that an earlier write failed but not always why: the reason is then the errno that the
// failed write left, or EIO when none is left.
Status closeStandardOutput();

// The exit status of a program whose run came to `status`, once standard output is closed: when
// that fails, "PROGRAM: write error on standard output: <system error>" goes to standard error
// and `failed` replaces a status below it (success, and for ftindex-tool "problems found"); a
// status that reports a failure of its own (negative, or `failed` and above) is kept.
int exitAfterClosingOutput(const char* program, int status, int failed);

}  // namespace ftindex::io
