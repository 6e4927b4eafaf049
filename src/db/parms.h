// The parameters of a database: the file "parms" in its directory holds two numbers separated by
// white space, read as "%d %lf": the page size of B-TREE_FILE (from kMinPageSize to kMaxPageSize) and
// the growth factor of posting blocks (from 1.5 to kMaxGrowthFactor), for example "256 1.5"; then,
// after white space, the database's word format (text/wordformat.h) as "words=NAME":
// "256 1.5 words=unicode". Without it the format is letters: every database made before formats
// were named, and every one the console makes, has that format and parms of two numbers. Whatever
// else follows the numbers is passed over, as it always was.
#pragma once

#include <string>
#include <string_view>

#include "btree/page.h"
#include "postings/sizeclass.h"
#include "text/wordformat.h"
#include "util/status.h"

namespace ftindex {

inline constexpr const char* PARMSFILE = "parms";

// The bounds of the parameters. A page smaller than kMinPageSize can't hold a new tree's root. Past
// the upper bounds a page or a posting block costs more memory and disk than any collection can
// use: a page is built whole in memory, and past a growth factor of 1000 the blocks a list moves
// to soon grow larger than POSTINGSFILE may be.
inline constexpr int kMaxPageSize = 1048576;
inline constexpr double kMaxGrowthFactor = 1000;

struct Parms {
  int PAGESIZE = 0;
  double GF = 0.0;
  CapacityTable LISTSIZE{};  // the capacity of a posting block of each size class, from GF
  WordFormat words = WordFormat::Letters;
  bool wordsNamed = false;  // the text named the format, rather than leaving it letters by default
};

// Parses the text of a parameter file: the page size as %d reads it (one beyond int stands for a
// page size past the bound), the growth factor read by %lf itself. Fewer than two numbers ("file
// parms: expected a page size and a growth factor"; an incomplete number such as "0x" reads as
// none), a page size below kMinPageSize ("file parms: page size must be at least 17") or above
// kMaxPageSize ("file parms: page size must be at most 1048576"), and a growth factor below 1.5,
// NaN included, or above kMaxGrowthFactor, infinity included (diagnostics naming "gf>=1.5" and
// "gf<=1000", with the growth factor as growthFactorText shows it) are invalid, and so is a
// "words=" that names no format this build knows (UnknownWordFormat: a database of a later build,
// whose keys this one could not order, is neither read nor changed).
Result<Parms> parseParms(std::string_view text);

// `gf` in the fewest digits that read back as the same number ("1.5", "1.0000001", "inf"): how
// parms holds a growth factor and how every message shows one.
std::string growthFactorText(double gf);

// Reads "parms" in `dir` (the working directory when empty); a missing file is "file parms not
// found".
Result<Parms> readParms(const std::string& dir);

// The text of a parms file: "PAGESIZE GF" for a letters database, "PAGESIZE GF words=unicode" for
// a unicode one, and a newline.
std::string parmsText(int pageSize, double gf, WordFormat words);

// Writes `text` as "parms" in `dir`, whole under a temporary name and renamed into place, so that
// a crash meanwhile leaves no parms rather than a part of one. A failure is an I/O error naming
// the file ("cannot create DIR/parms: ...").
Status writeParms(const std::string& dir, const std::string& text);

}  // namespace ftindex
