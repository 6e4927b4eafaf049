// A document's text as the console's S and ftindex-tool's query --keys --text print it, with the
// console's warning where no document starts: one implementation for both.
#pragma once

#include <cstdio>

#include "db/database.h"

namespace ftindex {

// Prints the document that starts at `start` of TEXTFILE, up to the next TAG or the end of the
// file. Warns ("pr_msg: WARNING -document does not start with TAG at %ld"), and prints from the
// next byte anyway, when no TAG stands at `start`.
void pr_msg(std::FILE* out, const Database& db, TEXTPTR start);

}  // namespace ftindex
