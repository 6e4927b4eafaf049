// Files whose size the system does not report: the regular files of the file systems that make a
// file's bytes as it is read (proc, sysfs, debugfs and the like) say they hold 0 bytes, whatever
// reading them gives. Read by that size, such a file would go in as an empty document.
#pragma once

#include <cstdint>

#include "util/file.h"

namespace ftindex::io {

// The name of the file system of type `type` (statfs's f_type) when its files do not report their
// sizes ("proc", "sysfs", ...); nullptr for any other.
const char* fileSystemWithoutSizes(uint32_t type);

// When `file`, of which `facts` is an examination, is a regular file whose size reads 0 on such a
// file system, that file system's name; nullptr otherwise, and when the system will not say. Asks
// the system nothing of a file whose size is not 0; without `facts`, examines it first.
const char* sizeNotReportedOn(const File& file, const FileFacts& facts);
const char* sizeNotReportedOn(const File& file);

}  // namespace ftindex::io
