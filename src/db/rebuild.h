// Rebuilding the index of a database from its TEXTFILE alone, for a tree or postings file that
// is damaged or lost. TEXTFILE is opened read-only and never written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "db/database.h"
#include "util/status.h"

namespace ftindex {

// Where the new files are built, beside the ones they replace.
inline constexpr const char* REBUILDSUFFIX = ".rebuild";

struct RebuildProgress {
  int64_t documents = 0;  // documents indexed so far, of totalDocuments
  int64_t totalDocuments = 0;
  int64_t bytes = 0;      // bytes of TEXTFILE indexed so far, of totalBytes
  int64_t totalBytes = 0;
};

// Builds a fresh index (buildIndex into new, empty files) of the TEXTFILE in `dir` (the working
// directory when empty), with the page size and growth factor of `settings`, in
// POSTINGSFILE.rebuild and B-TREE_FILE.rebuild, then renames them over POSTINGSFILE and
// B-TREE_FILE. Until the first rename the old index is untouched; a failure before it removes the
// new files. `refused` is told of each word that indexing refuses (a key too long); `progress`,
// when given, is called before each document and once at the end. Only TEXTFILE and "parms" need
// to exist. A TEXTFILE that is missing or does not start with a TAG is refused before any file is
// created. For a collection without TAG bytes inside its documents, the files are byte-identical
// to those that inserting the same documents in order produced.
//
// REQUIRES: the caller holds the database's lock exclusively (lockDatabase).
Result<RebuildProgress> rebuildIndex(const Database& settings, const std::string& dir,
                                     const std::function<void(const Status&)>& refused,
                                     const std::function<void(const RebuildProgress&)>& progress = {});

}  // namespace ftindex
