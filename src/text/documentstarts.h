// Where the documents of TEXTFILE start: the offset of every TAG byte, found in one pass.
#pragma once

#include <cstdint>
#include <vector>

#include "util/mappedfile.h"

namespace ftindex {

// The offset of every TAG byte of `text`, ascending.
std::vector<int64_t> documentStarts(const io::MappedFile& text);

// True when `offset` is one of `starts` (as documentStarts gives them).
bool isDocumentStart(const std::vector<int64_t>& starts, int64_t offset);

}  // namespace ftindex
