#include "extract/compressed.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <span>

namespace ftindex {
namespace {

// What one call of a decoder came to.
enum class Step {
  Going,      // it used input or made output, and wants more room or more input
  StreamEnd,  // its stream ended; the input after it is left unread
  Truncated,  // the input ended inside the stream
  Checksum,
  Corrupt,
  NeedsMemory,
};

// One library's decoder of a form, over the whole input given at once: decode reads from `in` and
// writes into `out`, advancing both past what it used.
class Decoder {
 public:
  virtual ~Decoder() = default;
  // Starts a new stream, as at the beginning.
  virtual void restart() = 0;
  virtual Step decode(std::string_view& in, std::span<char>& out) = 0;
};

// The libraries count in unsigned int: a longer input or output is given in pieces.
unsigned int piece(size_t size) { return static_cast<unsigned int>(std::min<size_t>(size, UINT_MAX)); }

// Truncated when the input ran out while the decoder had room left to write in: it could go no
// further.
Step goingUnlessStarved(size_t inLeft, size_t outLeft) { return inLeft == 0 && outLeft > 0 ? Step::Truncated : Step::Going; }

class GzipDecoder final : public Decoder {
 public:
  GzipDecoder() {
    if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();  // 16: gzip members alone
  }
  ~GzipDecoder() override { inflateEnd(&z_); }
  void restart() override { inflateReset(&z_); }
  Step decode(std::string_view& in, std::span<char>& out) override {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z_.avail_in = piece(in.size());
    z_.next_out = reinterpret_cast<Bytef*>(out.data());
    z_.avail_out = piece(out.size());
    const unsigned int givenIn = z_.avail_in, givenOut = z_.avail_out;
    const int result = inflate(&z_, Z_NO_FLUSH);
    in.remove_prefix(givenIn - z_.avail_in);
    out = out.subspan(givenOut - z_.avail_out);
    switch (result) {
      case Z_STREAM_END: return Step::StreamEnd;
      case Z_OK:
      case Z_BUF_ERROR: return goingUnlessStarved(in.size(), out.size());
      case Z_MEM_ERROR: throw std::bad_alloc();
      case Z_DATA_ERROR:
        // zlib tells a failed check of the trailer (CRC-32 or length) only by its message.
        if (z_.msg && (std::strcmp(z_.msg, "incorrect data check") == 0 ||
                       std::strcmp(z_.msg, "incorrect length check") == 0))
          return Step::Checksum;
        return Step::Corrupt;
      default: return Step::Corrupt;
    }
  }

 private:
  z_stream z_{};
};

class Bzip2Decoder final : public Decoder {
 public:
  Bzip2Decoder() { start(); }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&bz_); }
  void restart() override {
    BZ2_bzDecompressEnd(&bz_);
    start();
  }
  Step decode(std::string_view& in, std::span<char>& out) override {
    bz_.next_in = const_cast<char*>(in.data());
    bz_.avail_in = piece(in.size());
    bz_.next_out = out.data();
    bz_.avail_out = piece(out.size());
    const unsigned int givenIn = bz_.avail_in, givenOut = bz_.avail_out;
    const int result = BZ2_bzDecompress(&bz_);
    in.remove_prefix(givenIn - bz_.avail_in);
    out = out.subspan(givenOut - bz_.avail_out);
    switch (result) {
      case BZ_STREAM_END: return Step::StreamEnd;
      case BZ_OK: return goingUnlessStarved(in.size(), out.size());
      case BZ_MEM_ERROR: throw std::bad_alloc();
      default: return Step::Corrupt;  // BZ_DATA_ERROR: a block or the stream failed its CRC, or bad data
    }
  }

 private:
  void start() {
    bz_ = bz_stream{};
    if (BZ2_bzDecompressInit(&bz_, 0, 0) != BZ_OK) throw std::bad_alloc();
  }
  bz_stream bz_{};
};

// xz (a stream of the .xz container) and lzma (the older bare .lzma form), both of liblzma.
class LzmaDecoder final : public Decoder {
 public:
  explicit LzmaDecoder(bool xz) : xz_(xz) { start(); }
  ~LzmaDecoder() override { lzma_end(&s_); }
  void restart() override {
    lzma_end(&s_);
    start();
  }
  Step decode(std::string_view& in, std::span<char>& out) override {
    s_.next_in = reinterpret_cast<const uint8_t*>(in.data());
    s_.avail_in = in.size();
    s_.next_out = reinterpret_cast<uint8_t*>(out.data());
    s_.avail_out = out.size();
    const lzma_ret result = lzma_code(&s_, LZMA_FINISH);  // the whole input is given
    in.remove_prefix(in.size() - s_.avail_in);
    out = out.subspan(out.size() - s_.avail_out);
    switch (result) {
      case LZMA_STREAM_END: return Step::StreamEnd;
      case LZMA_OK: return goingUnlessStarved(in.size(), out.size());
      case LZMA_BUF_ERROR: return Step::Truncated;
      case LZMA_MEMLIMIT_ERROR: return Step::NeedsMemory;
      case LZMA_MEM_ERROR: throw std::bad_alloc();
      default: return Step::Corrupt;  // LZMA_DATA_ERROR (a failed check among it), FORMAT, OPTIONS
    }
  }

 private:
  void start() {
    s_ = LZMA_STREAM_INIT;
    const lzma_ret made = xz_ ? lzma_stream_decoder(&s_, kDecoderMemory, 0) : lzma_alone_decoder(&s_, kDecoderMemory);
    if (made != LZMA_OK) throw std::bad_alloc();
  }
  bool xz_;
  lzma_stream s_ = LZMA_STREAM_INIT;
};

class ZstdDecoder final : public Decoder {
 public:
  ZstdDecoder() : d_(ZSTD_createDCtx()) {
    if (!d_) throw std::bad_alloc();
    // The window a frame may ask for, as kDecoderMemory bounds it.
    ZSTD_DCtx_setParameter(d_.get(), ZSTD_d_windowLogMax, 27);
    static_assert(kDecoderMemory == int64_t{1} << 27);
  }
  void restart() override { ZSTD_DCtx_reset(d_.get(), ZSTD_reset_session_only); }
  Step decode(std::string_view& in, std::span<char>& out) override {
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    const size_t result = ZSTD_decompressStream(d_.get(), &output, &input);
    in.remove_prefix(input.pos);
    out = out.subspan(output.pos);
    if (ZSTD_isError(result)) {
      switch (ZSTD_getErrorCode(result)) {
        case ZSTD_error_checksum_wrong: return Step::Checksum;
        case ZSTD_error_frameParameter_windowTooLarge: return Step::NeedsMemory;
        case ZSTD_error_memory_allocation: throw std::bad_alloc();
        default: return Step::Corrupt;
      }
    }
    // 0: the frame is decoded and flushed whole. Otherwise, with room left, it wants more input.
    return result == 0 ? Step::StreamEnd : goingUnlessStarved(in.size(), out.size());
  }

 private:
  struct Free {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
  };
  std::unique_ptr<ZSTD_DCtx, Free> d_;
};

std::unique_ptr<Decoder> decoderOf(Compression form) {
  switch (form) {
    case Compression::Gzip: return std::make_unique<GzipDecoder>();
    case Compression::Bzip2: return std::make_unique<Bzip2Decoder>();
    case Compression::Xz: return std::make_unique<LzmaDecoder>(true);
    case Compression::Lzma: return std::make_unique<LzmaDecoder>(false);
    case Compression::Zstd: return std::make_unique<ZstdDecoder>();
    case Compression::None: break;
  }
  return nullptr;
}

bool startsWith(std::string_view bytes, std::string_view magic) { return bytes.starts_with(magic); }

// A bare .lzma stream has no magic: its header is a properties byte, a dictionary size and the
// content's size. It is taken for one when the properties are the usual ones (lc=3, lp=0, pb=2,
// those of every lzma and xz --format=lzma) and the dictionary a size those tools write, a power
// of two from 4 KiB to 1.5 GiB, or its sum with the next smaller one.
bool looksLzma(std::string_view head) {
  if (head.size() < 13 || static_cast<unsigned char>(head[0]) != 0x5d) return false;
  uint32_t dictionary = 0;
  for (int k = 4; k >= 1; --k) dictionary = dictionary << 8 | static_cast<unsigned char>(head[static_cast<size_t>(k)]);
  if (dictionary < (uint32_t{1} << 12) || dictionary > (uint32_t{3} << 29)) return false;
  const uint32_t highest = uint32_t{1} << (31 - __builtin_clz(dictionary));
  return dictionary == highest || dictionary == highest + highest / 2;
}

// How the decoding of a whole input ended.
struct Decoded {
  std::string content;
  Step ended = Step::StreamEnd;  // StreamEnd: every stream whole, to the input's end
  bool trailing = false;         // bytes after a stream begin no other stream of its form
  bool pastLimit = false;        // the content went past the limit it was decoded under
};

// Decodes `bytes` as `form` into at most `limit` bytes (pastLimit once the content would be
// longer), stream after stream. The content grows by doubling, from a size of the input's order.
Decoded decodeAll(std::string_view bytes, Compression form, size_t limit) {
  const std::unique_ptr<Decoder> decoder = decoderOf(form);
  Decoded done;
  std::string_view in = bytes;
  size_t used = 0;
  std::string& out = done.content;
  // One byte past the limit tells a content that exceeds it from one that fills it exactly.
  const size_t room = limit + 1;
  out.resize(std::min(room, std::max<size_t>(64 * 1024, 4 * bytes.size())));
  for (;;) {
    if (used == out.size()) {
      if (out.size() >= room) {
        done.pastLimit = true;
        break;
      }
      out.resize(std::min(room, 2 * out.size()));
    }
    std::span<char> space(out.data() + used, out.size() - used);
    const size_t before = space.size();
    const Step step = decoder->decode(in, space);
    used += before - space.size();
    if (used > limit) {
      done.pastLimit = true;
      break;
    }
    if (step == Step::StreamEnd) {
      if (in.empty()) break;
      if (compressionOf(in) != form) {
        done.trailing = true;
        break;
      }
      decoder->restart();
      continue;
    }
    if (step != Step::Going) {
      done.ended = step;
      break;
    }
  }
  out.resize(std::min(used, limit));
  return done;
}

Status refusal(Status::Condition condition, const std::string& name, Compression form, int64_t number = 0,
               int64_t other = 0) {
  return Status::refused(condition, Status::Facts{.name = name, .detail = std::string(compressionName(form)),
                                                  .number = number, .other = other});
}

}  // namespace

Compression compressionOf(std::string_view head) {
  if (startsWith(head, "\x1f\x8b\x08")) return Compression::Gzip;
  if (startsWith(head, "BZh") && head.size() > 3 && head[3] >= '1' && head[3] <= '9') return Compression::Bzip2;
  if (startsWith(head, std::string_view("\xfd" "7zXZ\0", 6))) return Compression::Xz;
  if (startsWith(head, "\x28\xb5\x2f\xfd")) return Compression::Zstd;
  // A zstd skippable frame (magic 0x184D2A50 to 0x184D2A5F), which may stand before the first.
  if (head.size() >= 4 && (static_cast<unsigned char>(head[0]) & 0xf0) == 0x50 && head.substr(1, 3) == "\x2a\x4d\x18")
    return Compression::Zstd;
  if (looksLzma(head)) return Compression::Lzma;
  return Compression::None;
}

std::string_view compressionName(Compression form) {
  switch (form) {
    case Compression::Gzip: return "gzip";
    case Compression::Bzip2: return "bzip2";
    case Compression::Xz: return "xz";
    case Compression::Lzma: return "lzma";
    case Compression::Zstd: return "zstd";
    case Compression::None: break;
  }
  return "";
}

int64_t expansionLimit(int64_t compressedSize, const ExpansionLimits& limits) {
  if (compressedSize > limits.most / limits.ratio) return limits.most;
  return compressedSize * limits.ratio;
}

Result<std::string> expand(std::string_view bytes, Compression form, const std::string& name,
                           const ExpansionLimits& limits) {
  const int64_t size = static_cast<int64_t>(bytes.size());
  const int64_t limit = expansionLimit(size, limits);
  Decoded done = decodeAll(bytes, form, static_cast<size_t>(limit));
  using Condition = Status::Condition;
  if (done.pastLimit) {
    if (limit < limits.most) return refusal(Condition::ExpandsPastRatio, name, form, limits.ratio, size);
    return refusal(Condition::ExpandsPastSize, name, form, limits.most);
  }
  if (done.trailing) return refusal(Condition::CompressedTrailing, name, form);
  switch (done.ended) {
    case Step::Truncated: return refusal(Condition::CompressedTruncated, name, form);
    case Step::Checksum: return refusal(Condition::CompressedChecksum, name, form);
    case Step::Corrupt: return refusal(Condition::CompressedCorrupt, name, form);
    case Step::NeedsMemory: return refusal(Condition::CompressedNeedsMemory, name, form, kDecoderMemory);
    case Step::Going:
    case Step::StreamEnd: break;
  }
  return std::move(done.content);
}

std::string expandedHead(std::string_view bytes, Compression form, size_t most) {
  const size_t limit = std::min(most, static_cast<size_t>(expansionLimit(static_cast<int64_t>(bytes.size()), {})));
  return decodeAll(bytes, form, limit).content;
}

}  // namespace ftindex
