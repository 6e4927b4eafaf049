// What joins the tree, the postings and the text store: adding a document, rebuilding the index
// from TEXTFILE, and looking a word up.
#pragma once

#include <string>

#include "common/def.h"

namespace ftindex {

// Adds the file `fname` as a new document (command i): appends it to TEXTFILE after a TAG, then
// enters each of its distinct non-common words, lower-cased, into the tree with the document's
// offset, in the word set's order. A file that can't be opened, isn't a regular file or is
// TEXTFILE itself, or a TEXTFILE opened read-only, is refused with a message and nothing changes.
void insert(Database& db, const std::string& fname);

// Indexes every document of TEXTFILE, from offset 0 to the end, into the tree and postings as
// they are. A TEXTFILE that does not start with a TAG ends the run with status -1.
void buildIndex(Database& db);

// Looks `key` up as typed (commands s and S): a common or illegal word is reported and not
// searched; otherwise the word is lower-cased (in place) and either "Found the key!" (flag 0) or
// every document that contains it (flag 1) is printed.
void search(Database& db, std::string& key, int flag);

}  // namespace ftindex
