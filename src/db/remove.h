// Removing a document's words from the index: the primitive below removal of a document, which
// leaves TEXTFILE and DOCNAMES to its caller.
#pragma once

#include "db/database.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

// Takes the document of TEXTFILE that begins at `docStart` (its TAG) and ends before `docEnd` out
// of the tree and the posting lists: its stored text is scanned with the word collection that
// insertion uses (text/documentwords.h), and for each distinct word the offsets in [docStart,
// docEnd) leave the word's posting list (RemoveFromTree, postings/postinglist.h
// RemoveDocumentPostings). A key whose list empties leaves its leaf; pages are never merged and
// the tree keeps its size. TEXTFILE and DOCNAMES are not changed. Ok; refused, with nothing
// written, when no document begins at `docStart`; or the first refusal of a list, the words
// before it removed. Damage is raised, as insertion raises it.
Status removeDocumentWords(Database& db, TEXTPTR docStart, TEXTPTR docEnd);

}  // namespace ftindex
