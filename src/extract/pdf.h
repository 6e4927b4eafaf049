// The text of a PDF document, as Debian's pdftotext (poppler-utils) reads it: PDF is too large a
// format to parse here, and poppler is the reader Debian keeps. This is the one place in the core
// that starts a process: pdftotext runs as a child, found on PATH, handed the document through a
// memory file (memfd) that only it inherits, its output read from a pipe within a size and a time
// limit, and the child always reaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/status.h"

namespace ftindex {

// Whether `bytes` begin as a PDF file does ("%PDF-").
bool looksLikePdf(std::string_view bytes);

// The most text a PDF may give: past it pdftotext is killed and the document refused
// (Condition::ExpandsPastSize, in the form "PDF").
inline constexpr size_t kLargestPdfText = size_t{256} << 20;

// How long pdftotext may go without writing before it is killed and the document refused
// (Condition::PdfStalled): a reader caught in a hostile file must not hold insertion forever.
inline constexpr int kPdfStallSeconds = 60;

// The text of the PDF `bytes`, the document `name`, in UTF-8: its pages one after another, a page
// break a line break, and the byte 0x16 that separates documents a space, so that the text never
// holds it. Refused, with `name`: NoPdfReader when no pdftotext can be run from PATH;
// PdfUnreadable when it ends in failure (a damaged or encrypted file) [number: its exit status as
// a shell sees it, 128 + a signal]; PdfStalled or ExpandsPastSize past the limits above. A system
// call refused on the way (memfd, pipe, spawn, poll, read) is its SystemRefused.
Result<std::string> pdfText(std::string_view bytes, const std::string& name);

}  // namespace ftindex
