// The forms a document's content comes in, told by its bytes, and the text a reader sees of each.
// Pure: no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ftindex {

enum class DocumentForm : uint8_t { Plain, Html, ManPage, Pdf };

// The form of `content` (a file's bytes, or a compressed file's content): a PDF (extract/pdf.h),
// HTML or XHTML (extract/html.h), a manual page's troff source (extract/manpage.h), or plain
// text, which is anything else.
DocumentForm formOf(std::string_view content);

// The name of a form as the tool counts it: "plain text", "HTML", "manual page", "PDF".
std::string_view formName(DocumentForm form);

// A set of forms: the forms a program reads, the others left out.
class FormSet {
 public:
  static FormSet all() { return FormSet(0xff); }
  FormSet() = default;
  void add(DocumentForm form) { bits_ |= bitOf(form); }
  bool holds(DocumentForm form) const { return (bits_ & bitOf(form)) != 0; }
  bool empty() const { return bits_ == 0; }

 private:
  explicit FormSet(uint8_t bits) : bits_(bits) {}
  static uint8_t bitOf(DocumentForm form) { return static_cast<uint8_t>(1u << static_cast<unsigned>(form)); }
  uint8_t bits_ = 0;
};

// The form a user names: "text", "html", "man" or "pdf"; none for any other name.
std::optional<DocumentForm> formNamed(std::string_view name);

}  // namespace ftindex
