// What the fuzz targets share: a scratch directory of their own, files written into it, and
// databases opened over it with their output thrown away.
//
// A fuzz target is a function LLVMFuzzerTestOneInput in a file <name>_fuzz.cpp beside the code it
// fuzzes. It must end normally on every input: a condition the core raises (util/status.h) is its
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

// The bytes of `name` in the scratch directory, empty when it does not exist.
std::string readScratch(const std::string& name);

// A stream that discards what is written to it.
std::FILE* discard();

// Opens (creating what is missing) the database of the scratch directory with `pageSize` and
// `gf`. Its DOCNAMES starts empty, so that the names of one input never reach the next.
Status openScratchDb(Database& db, int pageSize, double gf);

// Runs `f`; a condition it raises is an orderly ending. True when `f` returned.
bool completes(const std::function<void()>& f);

// Ends the process with a message when `ok` is false: a property of the code does not hold.
void require(bool ok, const char* what);

}  // namespace ftindex::fuzzing
