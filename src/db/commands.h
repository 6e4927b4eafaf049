// What joins the tree, the postings and the text store: adding a document, rebuilding the index
// from TEXTFILE, and looking a word up.
#pragma once

#include <functional>
#include <string>

#include "util/def.h"
#include "text/wordset.h"

namespace ftindex {

// Adds the file `fname` as a new document (command i): appends it to TEXTFILE after a TAG, then
// enters each of its distinct non-common words, lower-cased, into the tree with the document's
// offset, in the word set's order. A file that can't be opened, isn't a regular file or is
// TEXTFILE itself, or a TEXTFILE opened read-only, is refused with a message and nothing changes.
void insert(Database& db, const std::string& fname);

// Hands every document of TEXTFILE, from offset 0 to the end, to `visit` with its TEXTPTR and
// the set of its distinct non-common words, lower-cased, for the visitor to drain in the set's
// order: the words indexing enters and the order it enters them in. The set is emptied after
// each visit. A TEXTFILE that does not start with a TAG ends the run with status -1.
using DocumentVisitor = std::function<void(TEXTPTR docStart, WordSet& words)>;
void forEachDocument(Database& db, const DocumentVisitor& visit);

// Indexes every document of TEXTFILE into the tree and postings as they are (forEachDocument,
// each word entered with InsertTree). `onDocument`, when given, is called with each document's
// offset before its words are entered.
void buildIndex(Database& db, const std::function<void(TEXTPTR docStart)>& onDocument = {});

// Looks `key` up as typed (commands s and S): a common or illegal word is reported and not
// searched; otherwise the word is lower-cased (in place) and either "Found the key!" (flag 0) or
// every document that contains it (flag 1) is printed.
void search(Database& db, std::string& key, int flag);

// The filter of a typed search word, shared by s, S and the multi-word queries: a word over
// MAXWORDSIZE characters is reported and kept; a common word (tested before lower-casing) or an
// illegal one is reported and the result is false; otherwise `key` is lower-cased in place.
bool filterSearchWord(Database& db, std::string& key);

}  // namespace ftindex
