// The text a reader sees of an HTML or XHTML document, read with libxml2's HTML parser, which
// recovers from any markup, however broken, so that every document has a text. Pure: bytes in,
// text out, no file and no network.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ftindex {

// How far into a document looksLikeHtml looks: room for a licence comment or an XML declaration
// above the doctype.
inline constexpr size_t kHtmlSniffWindow = 4096;

// Whether `bytes` look like HTML or XHTML. Within their first kHtmlSniffWindow bytes (after a
// UTF-8 byte-order mark, or read as UTF-16 after a UTF-16 one), and case aside:
//   - blanks (space, tab, CR, LF, FF), comments (<!-- ... -->) and processing instructions
//     (<? ... ?>, the XML declaration among them) are passed over, each wholly inside the window;
//   - then comes "<!DOCTYPE", blanks, "html", or the start tag "<html", each followed by a blank,
//     '>' or '/'.
// So plain text that mentions <html> later is not HTML, nor is an XML file whose first element or
// doctype is not html.
bool looksLikeHtml(std::string_view bytes);

// A document longer than this is read up to it: text of a size beyond any page, which the caller
// should not have handed over whole.
inline constexpr size_t kLargestHtml = size_t{256} << 20;

struct HtmlText {
  // What a reader sees, in UTF-8. Dropped: the content of script, style and template, of the head
  // but its title, comments, processing instructions and markup. Entities are decoded. The block
  // elements (p, div, li, h1-h6, tr, table, br, hr, ...) stand on lines of their own, and the
  // cells of a row (td, th) are apart by a tab; a run of such boundaries is one line break (or
  // one tab, between cells). Outside pre (and listing, plaintext, textarea, xmp), a run of white
  // space (ASCII blanks, no-break spaces) is one space, and none begins or ends the text; inside
  // it the text keeps its spaces, tabs and line breaks (CR LF and CR as LF), but for a line break
  // right after <pre>. The TAG byte (22) is a space; the other characters XML does not allow (the
  // C0 controls but tab, LF and CR) libxml2 drops, and a NUL it reads as a space. So the text never
  // holds a TAG byte, and it is valid UTF-8 (a byte sequence that is none becomes U+FFFD).
  std::string text;
  // The text of the document's first <title>, its white space collapsed, without blanks at its
  // ends; empty when it has none.
  std::string title;
};

// The text of the HTML or XHTML document `bytes` (its first kLargestHtml bytes). Never fails:
// libxml2 recovers from broken markup. The encoding is libxml2's choice: a byte-order mark, else
// the charset of a <meta> (charset or http-equiv Content-Type), from that element on; without
// one, UTF-8, and from the first byte that is not UTF-8 on, ISO-8859-1 (Latin-1). The encoding of
// an XML declaration is not read.
HtmlText htmlText(std::string_view bytes);

}  // namespace ftindex
