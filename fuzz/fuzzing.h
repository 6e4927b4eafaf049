// What the fuzz targets share: a scratch directory of their own (in TMPDIR, which fuzz/run.sh puts
// on a memory file system), files written into it, databases opened over it with their output
// thrown away, and databases kept open from one input to the next.
//
// A fuzz target is a function LLVMFuzzerTestOneInput in a file <name>_fuzz.cpp beside the code it
// fuzzes. It must end normally on every input: a fatal error the core raises (util/status.h) is its
// defined ending for damaged files and is caught (completes), while a crash, an overrun, a leak, a
// hang or a failed check is a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "db/database.h"

namespace ftindex::fuzzing {

// A directory that lives as long as the process and is removed at its end.
const std::string& scratchDir();

// The path of `name` in the scratch directory.
std::string scratchPath(const std::string& name);

// Replaces the file `name` of the scratch directory by `bytes`.
void writeScratch(const std::string& name, std::string_view bytes);

// A stream that discards what is written to it.
std::FILE* discard();

// Makes "parms" of the scratch directory, or of its subdirectory `subdir`, say `pageSize`, `gf`
// and the word format `words`.
void writeScratchParms(int pageSize, double gf, const std::string& subdir = "", WordFormat words = WordFormat::Letters);

// Opens (creating what is missing) the database of the scratch directory, or of its subdirectory
// `subdir` (made if missing), with `pageSize`, `gf` and `words`. Its DOCNAMES starts empty, so
// that the names of one run never reach the next.
Status openScratchDb(Database& db, int pageSize, double gf, const std::string& subdir = "",
                     WordFormat words = WordFormat::Letters);

// The bytes of a database's files.
struct DatabaseImage {
  std::string postings, btree, text, names;
};

// What the files of the open database `db` hold now.
DatabaseImage imageOf(const Database& db);

// True when the files of the open database `db` hold exactly `image`.
bool holds(const Database& db, const DatabaseImage& image);

// Makes the files of the open database `db` hold `image` again through its own files (each cut or
// grown to the image's length, its bytes written where they differ), so that a database kept open
// from one input to the next starts each as if just opened over the image.
void restore(Database& db, const DatabaseImage& image);

// Runs `f`; a fatal error it raises is an orderly ending. True when `f` returned.
bool completes(const std::function<void()>& f);

// Ends the process with a message when `ok` is false: a property of the code does not hold.
void require(bool ok, const char* what);

}  // namespace ftindex::fuzzing
