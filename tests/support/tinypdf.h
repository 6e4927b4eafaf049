// A PDF of one page, made here to the byte so that its cross-reference table holds the true
// offsets of its objects, and whether a PDF reader can be run: for the tests of reading PDF.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace ftindex::testing {

// A PDF whose one page shows `words` (ASCII, without parentheses or backslashes) in Helvetica.
inline std::string tinyPdf(std::string_view words) {
  const std::string stream = "BT /F1 12 Tf 72 720 Td (" + std::string(words) + ") Tj ET";
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Whether an executable pdftotext lies in a directory of PATH.
inline bool pdfReaderOnPath() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t colon = std::min(dirs.find(':', start), dirs.size());
    const std::string dir(dirs.substr(start, colon - start));
    if (::access(((dir.empty() ? "." : dir) + "/pdftotext").c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

}  // namespace ftindex::testing
