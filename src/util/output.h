// A program's standard output: how long pieces of a mapped file reach it, and its end. Results
// written there are delivered only once the stream is flushed and closed without an error: a
// full disk, /dev/full, a file-size limit or a pipe closed early (with SIGPIPE ignored) make a
// write fail, and stdio keeps the failure to itself unless asked. Both programs ask here, last
// thing before they exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "util/status.h"

namespace ftindex::io {

class MappedFile;

// Below this, a piece of a mapped file is cheaper to copy into the stream's buffer, where the
// pieces around it join it in one write, than to give a flush and a write or send of its own (the
// measurements are in docs/performance.md). Most documents are a few KB and stay below.
inline constexpr size_t kPassOnAtLeast = 64 * 1024;

// Flushes and closes standard output. Ok, or an I/O error that names it (Condition::OutputFailed,
// with the system's error), when a write to it failed, at the end or before. stdio keeps that an
// earlier write failed but not always why: the reason is then the errno that the failed write
// left, or EIO when none is left.
Status closeStandardOutput();

// Writes `bytes`, the bytes that `file` holds at `offset` (read from it, or where they lie in its
// mapping), to `out` as one fwrite of them would: after what `out` holds and before what is
// written to it next, with a failure kept in the stream (its error flag, and errno) for
// closeStandardOutput to report. A long piece goes, once the stream's buffer is flushed, from the
// file to a pipe or a socket by sendfile, without passing through this program's memory, and to
// anything else by a write of `bytes`. What those leave (a descriptor they can't write to, a failed
// write) goes by fwrite, which meets a failure of the descriptor again and keeps it as it keeps
// any other. Into the stream of a DeferredOutput, the piece goes as that says
// (util/deferredoutput.h).
void writeMapped(std::FILE* out, const MappedFile& file, int64_t offset, std::string_view bytes);

}  // namespace ftindex::io
