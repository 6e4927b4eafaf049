// The parameters of a database: the file "parms" in its directory holds two numbers separated by
// white space, read as "%d %lf": the page size of B-TREE_FILE and the growth factor of posting
// blocks (at least 1.5), for example "256 1.5".
#pragma once

#include <string>
#include <string_view>

#include "postings/sizeclass.h"
#include "util/status.h"

namespace ftindex {

inline constexpr const char* PARMSFILE = "parms";

struct Parms {
  int PAGESIZE = 0;
  double GF = 0.0;
  CapacityTable LISTSIZE{};  // the capacity of a posting block of each size class, from GF
};

// Parses the text of a parameter file. Fewer than two numbers ("file parms: expected a page size
// and a growth factor"), a page size that is not positive ("file parms: page size must be
// positive") or a growth factor below 1.5, NaN included (a diagnostic naming "gf>=1.5") are
// invalid.
Result<Parms> parseParms(std::string_view text);

// Reads "parms" in `dir` (the working directory when empty); a missing file is "file parms not
// found".
Result<Parms> readParms(const std::string& dir);

// Writes `text` as "parms" in `dir`, whole under a temporary name and renamed into place, so that
// a crash meanwhile leaves no parms rather than a part of one. A failure is an I/O error naming
// the file ("cannot create DIR/parms: ...").
Status writeParms(const std::string& dir, const std::string& text);

}  // namespace ftindex
