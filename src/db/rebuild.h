// Rebuilding the index of a database from its TEXTFILE alone, for a tree or postings file that
// is damaged or lost. TEXTFILE is opened read-only and never written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/database.h"
#include "db/renames.h"
#include "util/status.h"

namespace ftindex {

struct RebuildOptions {
  bool compact = false;  // TEXTFILE and DOCNAMES written again, without the removed documents
  bool salvage = false;  // a DOCNAMES that check finds damaged read past its damage, not refused
};

struct RebuildProgress {
  int64_t documents = 0;  // documents indexed so far, of totalDocuments
  int64_t totalDocuments = 0;
  int64_t bytes = 0;      // bytes of TEXTFILE's documents indexed so far, of totalBytes
  int64_t totalBytes = 0;
  int64_t skipped = 0;    // bytes before the first TAG, which belong to no document
  // What a salvage could not read of DOCNAMES: the stretches of it, or why none of it could be.
  std::vector<UnreadBytes> namesUnread;
  Status namesUnreadable;  // ok when DOCNAMES could be read
};

// Builds a fresh index (buildIndex into new, empty files) of the TEXTFILE of the database whose
// lock `settings` holds, with its page size and growth factor, in POSTINGSFILE.rebuild and
// B-TREE_FILE.rebuild, then renames them into place (db/renames.h): until RENAMES is written the
// old index is untouched, and a failure before it removes the new files. `refused` is told of
// each word indexing refuses; `progress`, when given, is called before each document and at the
// end. Only TEXTFILE (refused before any file is made when missing) and "parms" need to exist.
// Bytes before the first TAG belong to no document: they are skipped and counted (`skipped`),
// and TEXTFILE is left as it is. Without TAG bytes inside documents, the files come out byte for
// byte as inserting the same documents in order made them.
//
// Documents DOCNAMES marks removed are not indexed again. A DOCNAMES that check finds damaged is
// refused, since removals it can't read would bring their documents back, unless `salvage` reads
// past the damage (what could not be read is in the result). With `compact`, TEXTFILE and
// DOCNAMES are written anew without the removed documents and the bytes before the first one,
// the documents after them moving with their records, and all four files are renamed into place,
// the tree last.
//
// REQUIRES: the lock held exclusively (lockDatabase) in `settings`, and what an interrupted
// rebuild or change left completed (finishInterruptedRebuild, undoInterruptedChange).
Result<RebuildProgress> rebuildIndex(const Database& settings, const std::function<void(const Status&)>& refused,
                                     const std::function<void(const RebuildProgress&)>& progress = {},
                                     RebuildOptions options = {});

}  // namespace ftindex
