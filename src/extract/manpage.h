// A manual page's words as `man` shows them, read from its troff source: a reader of the common
// macros of man(7) and mdoc(7) and of troff's escapes, with no formatter behind it. Macros are
// never defined or expanded (a .de block is passed over), conditionals are taken or dropped by a
// simple reading of their condition, and strings (.ds) are kept decoded, one level deep, so that
// every input ends in time linear in its length.
#pragma once

#include <string>
#include <string_view>

namespace ftindex {

// Whether `bytes` are a manual page's troff source. Within the first 64 KB, after blank lines and
// control lines (comments, and the preambles of generated pages: .de blocks, .ds, .if, .nr, ...),
// the first request of a page is .TH (man) or .Dd/.Dt (mdoc) before any line of text; or the
// page is a link page: ".so path" and nothing else but blanks and comments.
bool looksLikeManPage(std::string_view bytes);

struct ManPageText {
  // The words as man shows them: the header (title(section) and manual), the text lines and the
  // text of the macros, paragraphs apart, the footer (source and date) last. No byte below 0x20
  // but the line ends (0x16 among them) is kept: each is a space. The input's bytes are kept as
  // they are, so UTF-8 stays UTF-8 and Latin-1 Latin-1; escapes give UTF-8.
  std::string text;
  // The first section's text (the NAME section, whatever its heading's language), its spaces
  // collapsed: "ls - list directory contents"; for mdoc what .Nm and .Nd show there. Empty when
  // the page has no section.
  std::string title;
  // The path of ".so path" when the page is only that (a link page), else empty.
  std::string includes;
};

ManPageText manPageText(std::string_view bytes);

}  // namespace ftindex
