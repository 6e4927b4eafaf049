#include "text/textfile.h"

#include <algorithm>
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

// Runs `copy`, which writes a document at StartNewText, the end of TEXTFILE. A failed read or
// write (a full disk, a file-size limit) leaves no part of the document behind: the index has not
// been touched yet, so text and index still agree.
template <typename Copy>
std::optional<TEXTPTR> wholeOrNothing(Database& db, int64_t StartNewText, Copy copy) {
  try {
    return copy();
  } catch (const Fatal&) {
    db.fptext.truncate(StartNewText);
    throw;
  }
}

}  // namespace

std::optional<TEXTPTR> appendDocument(Database& db, const io::File& input) {
  const int64_t StartNewText = io::ffsize(db.fptext);
  if (StartNewText + 1 + io::ffsize(input) > MAXFILEOFFSET) return refuseTooLarge(db);
  return wholeOrNothing(db, StartNewText, [&] { return copyDocument(db, input, StartNewText); });
}

bool holdDocument(const io::File& input, std::vector<unsigned char>& held) {
  held.clear();
  const int64_t size = io::ffsize(input);
  if (size > kHeldBytes) return false;
  // The document is its bytes as they stood when its size was asked: those that were appended
  // since belong to no document. One that shrank is left to appendDocument, which copies whatever
  // it finds.
  held.resize(1 + static_cast<size_t>(size));
  if (input.readAt(0, held.data() + 1, held.size() - 1) != static_cast<size_t>(size)) {
    held.clear();
    return false;
  }
  held[0] = TAG;
  return true;
}

std::optional<TEXTPTR> appendHeldDocument(Database& db, const std::vector<unsigned char>& held) {
  const int64_t StartNewText = io::ffsize(db.fptext);
  if (StartNewText + static_cast<int64_t>(held.size()) > MAXFILEOFFSET) return refuseTooLarge(db);
  return wholeOrNothing(db, StartNewText, [&]() -> std::optional<TEXTPTR> {
    db.fptext.writeAt(StartNewText, held.data(), held.size());
    return static_cast<TEXTPTR>(StartNewText);
  });
}

void pr_msg(Database& db, TEXTPTR start) {
  // The document is read in slices, none past the end of the file, and each is printed up to the
  // TAG that ends the document, if it holds one.
  constexpr int64_t kSlice = io::ByteStream::kChunk;
  std::vector<unsigned char> buffer(kSlice);
  unsigned char* slice = buffer.data();
  const int64_t size = io::ffsize(db.fptext);
  int64_t at = start;
  auto next = [&] { return db.fptext.readAt(at, slice, std::clamp<int64_t>(size - at, 0, kSlice)); };
  size_t got = next();
  if (got == 0 || slice[0] != TAG) {
    std::fprintf(db.out, "pr_msg: WARNING -");
    std::fprintf(db.out, "document does not start with TAG at %ld\n", static_cast<long>(start));
  }
  for (size_t from = got > 0 ? 1 : 0; got > 0; from = 0) {  // the first byte, TAG or not, is not printed
    const void* tag = std::memchr(slice + from, TAG, got - from);
    const size_t n = tag ? static_cast<const unsigned char*>(tag) - slice - from : got - from;
    std::fwrite(slice + from, 1, n, db.out);
    if (tag) return;
    at += static_cast<int64_t>(got);
    got = next();
  }
}

std::optional<std::string> firstLine(Database& db, TEXTPTR start, size_t maxBytes) {
  std::string bytes(maxBytes + 1, '\0');
  bytes.resize(db.fptext.readAt(start, bytes.data(), bytes.size()));
  if (bytes.empty() || static_cast<unsigned char>(bytes[0]) != TAG) return std::nullopt;
  size_t end = bytes.find_first_of(std::string{'\n', static_cast<char>(TAG)}, 1);
  return bytes.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

}  // namespace ftindex
