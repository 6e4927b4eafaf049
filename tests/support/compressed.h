// Text compressed by the libraries the extract layer reads, for the tests of compressed documents.
#pragma once

#include <string>

#include "extract/compressed.h"

namespace ftindex::testing {

// `text` compressed as `form` (a zstd frame with its checksum), as the form's command-line tool
// writes it; `text` itself for None.
std::string compressed(Compression form, const std::string& text);

}  // namespace ftindex::testing
