// The forms a document's content comes in, told by its bytes, and the text a reader sees of each.
// Pure: no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ftindex {

enum class DocumentForm : uint8_t { Plain, Html, ManPage };

// The form of `content` (a file's bytes, or a compressed file's content): HTML or XHTML
// (extract/html.h), a manual page's troff source (extract/manpage.h), or plain text, which is
// anything else.
DocumentForm formOf(std::string_view content);

// The name of a form as the tool counts it: "plain text", "HTML", "manual page".
std::string_view formName(DocumentForm form);

}  // namespace ftindex
