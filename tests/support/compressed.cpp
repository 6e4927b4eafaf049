/*
 * Compresses a whole text in memory with one library call per format. Each case sizes the output
 * for the worst outcome first, so that a single finishing call can take all the input, then cuts
 * the string to the length the library reports.
 */
#include "support/compressed.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

namespace ftindex::testing {

std::string compressed(Compression form, const std::string& text) {
  std::string out;
  switch (form) {
    case Compression::Gzip: {
      z_stream z{};
      // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its
      // own.
      deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      out.resize(deflateBound(&z, text.size()) + 32);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
      z.avail_in = static_cast<uInt>(text.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_FINISH);
      out.resize(z.total_out);
      deflateEnd(&z);
      return out;
    }
    case Compression::Bzip2: {
      // Room for input that grows: 1000 bytes get 1000 + 10 + 600 = 1610. The call then replaces
      // length with the size written.
      unsigned int length = static_cast<unsigned int>(text.size() + text.size() / 100 + 600);
      out.resize(length);
      BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(text.data()),
                               static_cast<unsigned int>(text.size()), 9, 0, 0);
      out.resize(length);
      return out;
    }
    case Compression::Xz:
    case Compression::Lzma: {
      lzma_stream s = LZMA_STREAM_INIT;
      lzma_options_lzma options;
      lzma_lzma_preset(&options, 6);
      const lzma_ret made =
          form == Compression::Xz ? lzma_easy_encoder(&s, 6, LZMA_CHECK_CRC64) : lzma_alone_encoder(&s, &options);
      EXPECT_EQ(made, LZMA_OK);
      out.resize(text.size() + 1024);
      s.next_in = reinterpret_cast<const uint8_t*>(text.data());
      s.avail_in = text.size();
      s.next_out = reinterpret_cast<uint8_t*>(out.data());
      s.avail_out = out.size();
      // LZMA_STREAM_END comes only once the whole stream is written, so too small a buffer fails
      // the test here.
      EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
      out.resize(s.total_out);
      lzma_end(&s);
      return out;
    }
    case Compression::Zstd: {
      ZSTD_CCtx* c = ZSTD_createCCtx();
      // zstd leaves the checksum out unless asked; ZSTD_compress2 honours parameters set on the
      // context.
      ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1);
      out.resize(ZSTD_compressBound(text.size()));
      out.resize(ZSTD_compress2(c, out.data(), out.size(), text.data(), text.size()));
      ZSTD_freeCCtx(c);
      return out;
    }
    case Compression::None: break;
  }
  return text;
}

}  // namespace ftindex::testing
