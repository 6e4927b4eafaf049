// The text store: TEXTFILE holds the full text of every document, so that a search can print the
// documents that contain a word.
//
// The file is the concatenation of the documents in insertion order; each is one TAG byte (22)
// followed by the bytes of its input file exactly as read, with no length and no terminator. A
// document's TEXTPTR is the offset of its TAG; it ends just before the next TAG or at the end of
// the file. Offsets are 32-bit, so the file never grows past 2147483647 bytes. The file is read
// where it lies in its mapping and grows by writes, one document at a time.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/def.h"

namespace ftindex {

// Appends the first `size` bytes of `input` (fewer if it ends before) as a new document and
// returns its TEXTPTR. nullopt (with a message) when the document would take TEXTFILE past its
// limit; the file is then as it was. A read or write that fails on the way raises its Fatal after
// cutting TEXTFILE back to where the document began, so that no part of it stays behind.
std::optional<TEXTPTR> appendDocument(Database& db, const io::File& input, int64_t size);

// The text of the document at `start`, after its TAG, up to the next TAG or the end of the file;
// nullopt when no TAG stands at `start`.
std::optional<std::string_view> documentText(const Database& db, TEXTPTR start);

// Prints the document that starts at `start` of TEXTFILE, up to the next TAG or the end of the
// file. Warns, and prints from the next byte anyway, when no TAG stands at `start`.
void pr_msg(Database& db, TEXTPTR start);

// The first line of the document at `start`: its bytes after the TAG up to the first newline,
// the next TAG or the end of the file, cut at `maxBytes`. nullopt when no TAG stands at `start`.
std::optional<std::string> firstLine(const Database& db, TEXTPTR start, size_t maxBytes);

}  // namespace ftindex
