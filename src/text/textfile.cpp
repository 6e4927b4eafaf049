#include "text/textfile.h"

#include <cstring>
#include <vector>

#include "common/fatal.h"
#include "io/bytestream.h"

namespace ftindex {
namespace {

std::optional<TEXTPTR> refuseTooLarge(Database& db) {
  std::fprintf(db.out, "TEXTFILE is full: the document would take it past %lld bytes\n",
               static_cast<long long>(MAXFILEOFFSET));
  return std::nullopt;
}

// Writes a TAG and the bytes of `input` at StartNewText, the end of TEXTFILE.
std::optional<TEXTPTR> copyDocument(Database& db, const io::File& input, int64_t StartNewText) {
  // The TAG goes out with the first chunk of the document, so a small document is one write.
  std::vector<unsigned char> chunk(io::ByteStream::kChunk);
  chunk[0] = TAG;
  size_t used = 1;
  int64_t in = 0;
  int64_t out = StartNewText;
  for (;;) {
    size_t got = input.readAt(in, chunk.data() + used, chunk.size() - used);
    used += got;
    in += got;
    if (out + static_cast<int64_t>(used) > MAXFILEOFFSET) {  // the input grew while being copied
      db.fptext.truncate(StartNewText);
      return refuseTooLarge(db);
    }
    if (used > 0) db.fptext.writeAt(out, chunk.data(), used);
    out += used;
    used = 0;
    if (got == 0) break;
  }
  return static_cast<TEXTPTR>(StartNewText);
}

}  // namespace

std::optional<TEXTPTR> appendDocument(Database& db, const io::File& input) {
  const int64_t StartNewText = io::ffsize(db.fptext);
  if (StartNewText + 1 + io::ffsize(input) > MAXFILEOFFSET) return refuseTooLarge(db);
  try {
    return copyDocument(db, input, StartNewText);
  } catch (const Fatal&) {
    // A failed read or write (a full disk, a file-size limit) leaves no part of the document
    // behind: the index has not been touched yet, so text and index still agree.
    db.fptext.truncate(StartNewText);
    throw;
  }
}

void pr_msg(Database& db, TEXTPTR start) {
  io::ByteStream text(db.fptext, start);
  if (text.get() != TAG) {
    std::fprintf(db.out, "pr_msg: WARNING -");
    std::fprintf(db.out, "document does not start with TAG at %ld\n", static_cast<long>(start));
  }
  for (int c; (c = text.get()) != -1 && c != TAG;) std::fputc(c, db.out);
}

std::optional<std::string> firstLine(Database& db, TEXTPTR start, size_t maxBytes) {
  std::string bytes(maxBytes + 1, '\0');
  bytes.resize(db.fptext.readAt(start, bytes.data(), bytes.size()));
  if (bytes.empty() || static_cast<unsigned char>(bytes[0]) != TAG) return std::nullopt;
  size_t end = bytes.find_first_of(std::string{'\n', static_cast<char>(TAG)}, 1);
  return bytes.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

}  // namespace ftindex
