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
// lock `settings` holds, with the page size and growth factor of `settings`, in
// POSTINGSFILE.rebuild and B-TREE_FILE.rebuild, then puts them in place over POSTINGSFILE and
// B-TREE_FILE (db/renames.h). Until RENAMES is written the old index is untouched; a failure
// before it removes the new files. `refused` is told of each word that indexing refuses (a key too long); `progress`,
// when given, is called before each document and once at the end. Only TEXTFILE and "parms" need
// to exist; a TEXTFILE that is missing is refused before any file is created. Bytes before its
// first TAG (a damaged first byte) are skipped, counted in `skipped`, and the documents after
// them indexed; a TEXTFILE without a TAG gives an empty index. TEXTFILE is left as it is, so no
// document moves: the skipped bytes belong to no document, and check goes on naming them. For a
// collection without TAG bytes inside its documents, the files are byte-identical to those that
// inserting the same documents in order produced.
//
// Documents that DOCNAMES marks removed are not indexed again. A DOCNAMES that check finds
// damaged (a damaged record, a torn tail, a file that can't be read) is refused, "ftindex:
// DOCNAMES is damaged (...)", since the removals it can't read would bring their documents back;
// with `salvage` its records are read past the damage and what could not be read is told in the
// result. With `compact`, TEXTFILE and DOCNAMES are written again as well, in TEXTFILE.rebuild
// and DOCNAMES.rebuild, without the removed documents (and without bytes before the first
// document): the documents after them move, and their records with them; all four files are
// renamed into place, the tree last.
//
// REQUIRES: the caller holds the database's lock exclusively (lockDatabase) in `settings`, and
// has completed what an interrupted rebuild or change left (finishInterruptedWork).
Result<RebuildProgress> rebuildIndex(const Database& settings, const std::function<void(const Status&)>& refused,
                                     const std::function<void(const RebuildProgress&)>& progress = {},
                                     RebuildOptions options = {});

}  // namespace ftindex
