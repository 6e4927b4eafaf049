/*
 * Picks a document's form by asking each format's detector in turn, and maps forms to and from
 * words.
 */
#include "extract/forms.h"

#include "extract/html.h"
#include "extract/manpage.h"
#include "extract/pdf.h"

namespace ftindex {

DocumentForm formOf(std::string_view content) {
  // The order decides: content that two detectors would accept takes the form of the earlier one.
  if (looksLikePdf(content)) return DocumentForm::Pdf;
  if (looksLikeHtml(content)) return DocumentForm::Html;
  return looksLikeManPage(content) ? DocumentForm::ManPage : DocumentForm::Plain;
}

std::string_view formName(DocumentForm form) {
  switch (form) {
    case DocumentForm::Html: return "HTML";
    case DocumentForm::ManPage: return "manual page";
    case DocumentForm::Pdf: return "PDF";
    case DocumentForm::Plain: break;
  }
  return "plain text";
}

// Matches exactly, case included, so formName's words don't all lead back: "html" is found, "HTML"
// gives none.
std::optional<DocumentForm> formNamed(std::string_view name) {
  if (name == "text") return DocumentForm::Plain;
  if (name == "html") return DocumentForm::Html;
  if (name == "man") return DocumentForm::ManPage;
  if (name == "pdf") return DocumentForm::Pdf;
  return std::nullopt;
}

}  // namespace ftindex
