#include "query/documentprint.h"

#include "text/textstore.h"
#include "util/output.h"

namespace ftindex {

void pr_msg(std::FILE* out, const Database& db, TEXTPTR start) {
  TextPiece piece;
  const std::optional<TextAt> at = readTextAt(db.text(), start, piece);
  if (!at || !at->tagged) {
    std::fprintf(out, "pr_msg: WARNING -");
    std::fprintf(out, "document does not start with TAG at %ld\n", static_cast<long>(start));
  }
  // The first byte, TAG or not, is not printed.
  if (at) io::writeMapped(out, db.text().file(), start + 1, at->text);
}

}  // namespace ftindex
