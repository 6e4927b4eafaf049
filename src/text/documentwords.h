// The words of each document as indexing enters them: the distinct non-common words of the
// document, lower-cased, in a word set, whose order is the order they reach the tree.
#pragma once

#include <functional>

#include "text/textstore.h"
#include "text/wordformat.h"
#include "text/wordset.h"
#include "util/types.h"

namespace ftindex {

// Hands every document of TEXTFILE, from its first TAG to the end, to `visit` with its TEXTPTR
// and the set of its words in `format`, for the visitor to drain in the set's order. The set is emptied after
// each visit. Bytes before the first TAG (a damaged first byte; all of a file without a TAG)
// belong to no document and are passed over: what ftindex-tool check names as "the text before
// offset N belongs to no document", and rebuild skips, so that one damaged byte does not cost
// the documents after it.
// A document for which `passOver` (when given) is true is not visited: one that was removed.
using DocumentVisitor = std::function<void(TEXTPTR docStart, WordSet& words)>;
void forEachDocument(const TextStore& store, WordFormat format, const DocumentVisitor& visit,
                     const std::function<bool(TEXTPTR docStart)>& passOver = {});

// Adds every word of `text`, scanned as a document, to `words` as indexing enters it: in the
// letters format each word getword gives, a common word (as it stands) left out and the rest
// lower-cased; in the unicode format each folded word (text/unicodewords.h) that is not a common
// word.
void collectDocumentWords(std::string_view text, WordFormat format, WordSet& words);

}  // namespace ftindex
