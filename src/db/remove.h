// Removing a document's words from the index: the primitive below removal of a document, which
// leaves TEXTFILE and DOCNAMES to its caller.
#pragma once

#include "db/commands.h"
#include "db/database.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

// Takes the document of TEXTFILE that begins at `docStart` (its TAG) and ends before `docEnd` out
// of the tree and the posting lists: its stored text is scanned with the word collection that
// insertion uses (text/documentwords.h), and for each distinct word the offsets in [docStart,
// docEnd) leave the word's posting list (removeFromTree, postings/postinglist.h
// removeDocumentPostings). A key whose list empties leaves its leaf; pages are never merged and
// the tree keeps its size. TEXTFILE and DOCNAMES are not changed. Ok; refused, with nothing
// written, when no document begins at `docStart`; or the first refusal of a list, the words
// before it removed. Damage is raised, as insertion raises it.
Status removeDocumentWords(Database& db, TEXTPTR docStart, TEXTPTR docEnd);

// Removes the document that begins at `document`, as one transaction (changeWhole): its words leave
// the index (removeDocumentWords, up to the next document) and DOCNAMES marks it removed. Its bytes
// stay in TEXTFILE, where offsets never move; rebuild, check and the answers pass over it from then
// on. Refused, with nothing changed, when no document begins there (Condition::NoDocumentAt), when
// it is removed already (RemovedAlready), and while a file of the index is open read-only or
// DOCNAMES can't be written (refusalBeforeChanging: the removal NotRecorded).
Status removeDocument(Database& db, TEXTPTR document);

// Replaces the document at `old` by the file open as `input`, named `fname`, as one transaction:
// removeDocument, then insertDocument of the open file. A refusal of either changes nothing.
InsertOutcome replaceDocument(Database& db, TEXTPTR old, io::File input, const std::string& fname);

// Records `record` in DOCNAMES again, as one transaction: the facts of a document whose file
// changed but not its content (a touched file, or one copied anew). Refused when DOCNAMES can't be
// written.
Status updateRecord(Database& db, const DocumentRecord& record);

}  // namespace ftindex
