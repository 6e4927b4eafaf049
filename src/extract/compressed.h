// Documents that come compressed: their form told by their first bytes (never by their name), and
// their content expanded in memory within limits, so that a small hostile file (a "bomb") can't
// take the memory or the TEXTFILE of the index. Only this folder includes the headers of zlib,
// libbz2, liblzma and libzstd.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/status.h"

namespace ftindex {

enum class Compression : uint8_t { None, Gzip, Bzip2, Xz, Lzma, Zstd };

// The form `head`, the first bytes of a file (a dozen are enough), is compressed in, by its magic
// number; None for anything else, and for a head too short to tell.
Compression compressionOf(std::string_view head);

// The name of a form as a user knows it: "gzip", "bzip2", "xz", "lzma", "zstd"; empty for None.
std::string_view compressionName(Compression form);

// How far a compressed document may expand: to `ratio` times its own size, and never past `most`
// bytes, whichever is less.
struct ExpansionLimits {
  int64_t ratio = 100;
  int64_t most = int64_t{256} << 20;
};

// The most bytes a compressed document of `compressedSize` bytes may expand to under `limits`.
int64_t expansionLimit(int64_t compressedSize, const ExpansionLimits& limits);

// The memory a decoder may take for its window or dictionary: a stream that asks for more is
// refused (Condition::CompressedNeedsMemory) rather than given it.
inline constexpr int64_t kDecoderMemory = int64_t{128} << 20;

// The content of `bytes`, compressed as `form` (not None): every stream of the form that follows
// the first one (concatenated gzip members, bzip2 and xz streams, zstd frames) expanded one after
// another. The output grows as it is written, never reserved to its limit, and decoding stops as
// soon as it passes expansionLimit. Refused, with `name` (the document's) in its facts and the
// form's name in its detail: past the ratio (ExpandsPastRatio) or the size (ExpandsPastSize) of
// `limits`; a stream that ends before its end (CompressedTruncated), fails its checksum
// (CompressedChecksum), is otherwise damaged (CompressedCorrupt), is followed by bytes that begin
// no other stream of its form (CompressedTrailing), or needs more than kDecoderMemory
// (CompressedNeedsMemory).
Result<std::string> expand(std::string_view bytes, Compression form, const std::string& name,
                           const ExpansionLimits& limits = {});

// The first `most` bytes of the content of `bytes`, compressed as `form`, or as many as come
// before a limit of expand or damage: enough to tell what the content is without expanding it
// all. A damaged stream is left for expand to refuse.
std::string expandedHead(std::string_view bytes, Compression form, size_t most);

}  // namespace ftindex
