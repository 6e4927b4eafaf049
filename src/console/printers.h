// The printing functions of the system: each prints, to `out`, what a function below the console
// returns. They may raise the fatal errors that the functions under them meet (util/status.h).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "db/database.h"
#include "text/wordset.h"

namespace ftindex {

// The visitor of P: "key:count", the count being the number of entries of the key's posting list.
void printOcc(std::FILE* out, Database& db, std::string_view key, POSTINGSPTR posting);

// Prints every document of the list at `pptr`, each under its "-------document #N-----" header,
// then a newline.
void getpostings(std::FILE* out, Database& db, POSTINGSPTR pptr);

// Dumps page `i` of the tree as it is stored, without checking it (command p); of a damaged page
// what lies within it, up to the first field cut short.
void printPage(std::FILE* out, const PageStore& store, PAGENO i);

// Dumps every page, root first.
void PrintTree(std::FILE* out, PageStore& store);

// Prints the subtree rooted at `pgNum`, indented 15 blanks per `level`: each separator on its own
// line between its left and right subtrees, each leaf as one line summarising its keys.
void PrintTreeInOrder(std::FILE* out, PageStore& store, PAGENO pgNum, int level);

// Prints the free-block statistics of the first twenty classes.
void postStats(std::FILE* out, const Database& db);

// Lists every non-empty bucket of `set`, for debugging.
void hprint(std::FILE* out, const WordSet& set);

}  // namespace ftindex
