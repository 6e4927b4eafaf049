#include "extract/compressed.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <string>

#include "support/compressed.h"

namespace ftindex {
namespace {

using testing::compressed;
using Condition = Status::Condition;

const Compression kForms[] = {Compression::Gzip, Compression::Bzip2, Compression::Xz, Compression::Lzma,
                              Compression::Zstd};

const std::string kText = "Owls hunt mice at night; the fox hunts rabbits at dawn.\n";

// Text that compresses about fourfold: words of a small vocabulary in a pseudo-random order.
std::string prose(size_t size) {
  static const char* const words[] = {"owl ", "mouse ", "fox ", "rabbit ", "night ", "dawn ", "hunts ", "field ",
                                      "wood ", "river ", "stone ", "grass ", "quick ", "slow ", "grey ", "red "};
  std::string text;
  uint32_t state = 12345;
  while (text.size() < size) {
    state = state * 1103515245 + 12345;
    text += words[(state >> 16) % 16];
    if ((state >> 8) % 13 == 0) text += std::to_string(state % 100000) + "\n";
  }
  return text;
}

TEST(CompressionOf, TellsEachFormByItsFirstBytesAndPlainTextAsNone) {
  for (const Compression form : kForms) EXPECT_EQ(compressionOf(compressed(form, kText)), form) << compressionName(form);
  const std::pair<std::string, Compression> heads[] = {
      {kText, Compression::None},
      {"", Compression::None},
      {"\x1f\x8b", Compression::None},                     // too short to tell
      {"BZh0 is no block size", Compression::None},
      {"BZh91AY&SY", Compression::Bzip2},
      {std::string("\x50\x2a\x4d\x18\0\0\0\0", 8), Compression::Zstd},  // a skippable frame first
      {"]\x00\x00\x80\x00 not a dictionary of 8 MiB", Compression::None},  // 0x20 in the size's bytes
      {"] text that begins with a bracket", Compression::None},
  };
  for (const auto& [head, form] : heads) EXPECT_EQ(compressionOf(head), form) << head;
}

TEST(Expand, GivesTheContentOfEachFormAndOfStreamsOneAfterAnother) {
  const std::string longer = prose(300 * 1024);  // past the first size of the output
  for (const Compression form : kForms) {
    SCOPED_TRACE(std::string(compressionName(form)));
    for (const std::string& text : {kText, longer, std::string()}) {
      const Result<std::string> content = expand(compressed(form, text), form, "doc");
      ASSERT_TRUE(content.ok()) << content.status().toString();
      EXPECT_TRUE(*content == text);
    }
    if (form == Compression::Lzma) continue;  // a bare lzma stream has no successor
    const Result<std::string> two = expand(compressed(form, kText) + compressed(form, "Bats too.\n"), form, "doc");
    ASSERT_TRUE(two.ok()) << two.status().toString();
    EXPECT_EQ(*two, kText + "Bats too.\n");
  }
}

// Damage of every kind, in every form where it can be made, refused with its reason and the facts
// its words name.
TEST(Expand, RefusesADamagedStreamWithItsReason) {
  for (const Compression form : kForms) {
    SCOPED_TRACE(std::string(compressionName(form)));
    const std::string whole = compressed(form, prose(20000));
    const std::pair<std::string, Condition> cases[] = {
        {whole.substr(0, whole.size() / 2), Condition::CompressedTruncated},
        {whole.substr(0, whole.size() - 1), Condition::CompressedTruncated},
        {whole + "trailing garbage", Condition::CompressedTrailing},
    };
    for (const auto& [bytes, condition] : cases) {
      const Result<std::string> content = expand(bytes, form, "docs/a.gz");
      ASSERT_FALSE(content.ok());
      if (form == Compression::Lzma && condition == Condition::CompressedTruncated && bytes.size() == whole.size() - 1)
        continue;  // its end marker cut, the last byte of the content is still whole or damaged
      EXPECT_EQ(content.status().condition(), condition) << content.status().toString();
      EXPECT_EQ(content.status().code(), Status::Code::Refused);
      EXPECT_EQ(content.status().facts().name, "docs/a.gz");
      EXPECT_EQ(content.status().facts().detail, compressionName(form));
    }
  }
  // The checksum at the end of a gzip member (its CRC-32, then the length) and of a zstd frame.
  for (const auto& [form, fromEnd] : {std::pair{Compression::Gzip, 8}, {Compression::Gzip, 1}, {Compression::Zstd, 1}}) {
    std::string bytes = compressed(form, kText);
    bytes[bytes.size() - static_cast<size_t>(fromEnd)] ^= 0x01;
    EXPECT_EQ(expand(bytes, form, "doc").status().condition(), Condition::CompressedChecksum) << compressionName(form);
  }
  // A byte changed inside the compressed data of a bzip2 and an xz stream.
  for (const Compression form : {Compression::Bzip2, Compression::Xz}) {
    std::string bytes = compressed(form, prose(20000));
    bytes[bytes.size() / 2] ^= 0x55;
    EXPECT_EQ(expand(bytes, form, "doc").status().condition(), Condition::CompressedCorrupt) << compressionName(form);
  }
}

TEST(ExpansionLimit, IsTheRatioTimesTheSizeUpToTheMost) {
  const ExpansionLimits usual;
  EXPECT_EQ(usual.ratio, 100);
  EXPECT_EQ(usual.most, 256 << 20);
  const std::pair<int64_t, int64_t> cases[] = {
      {0, 0}, {1, 100}, {1000, 100000}, {(256 << 20) / 100, (256 << 20) / 100 * 100}, {3 << 20, 256 << 20},
      {int64_t{1} << 40, 256 << 20},  // no overflow
  };
  for (const auto& [size, limit] : cases) EXPECT_EQ(expansionLimit(size, usual), limit) << size;
}

// A bomb: content more than 100 times its compressed size, and content past the most bytes, each
// refused in every form; content of exactly the limit is not.
TEST(Expand, RefusesContentPastItsLimits) {
  const std::string bomb(4 << 20, 'a');
  const std::string text = prose(200 * 1024);
  for (const Compression form : kForms) {
    SCOPED_TRACE(std::string(compressionName(form)));
    const std::string small = compressed(form, bomb);
    const Result<std::string> ratio = expand(small, form, "bomb");
    ASSERT_FALSE(ratio.ok());
    EXPECT_EQ(ratio.status().condition(), Condition::ExpandsPastRatio);
    EXPECT_EQ(ratio.status().facts().number, 100);
    EXPECT_EQ(ratio.status().facts().other, static_cast<int64_t>(small.size()));

    const Result<std::string> size = expand(compressed(form, text), form, "big", {.ratio = 100, .most = 100 * 1024});
    ASSERT_FALSE(size.ok());
    EXPECT_EQ(size.status().condition(), Condition::ExpandsPastSize);
    EXPECT_EQ(size.status().facts().number, 100 * 1024);

    const int64_t exactly = static_cast<int64_t>(text.size());
    EXPECT_TRUE(expand(compressed(form, text), form, "big", {.ratio = 100, .most = exactly}).ok());
  }
}

// A zstd stream of 300 MiB of zeros, made in a few KiB: refused by the ratio as soon as it passes it.
TEST(Expand, StopsAStreamOfHundredsOfMebibytesAtItsLimit) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  const std::string zeros(1 << 20, '\0');
  std::string out(ZSTD_CStreamOutSize(), '\0'), stream;
  for (int mebibyte = 0; mebibyte < 300; ++mebibyte) {
    ZSTD_inBuffer in{zeros.data(), zeros.size(), 0};
    while (in.pos < in.size) {
      ZSTD_outBuffer o{out.data(), out.size(), 0};
      ZSTD_compressStream2(c, &o, &in, ZSTD_e_continue);
      stream.append(out.data(), o.pos);
    }
  }
  for (size_t left = 1; left != 0;) {
    ZSTD_inBuffer in{nullptr, 0, 0};
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    left = ZSTD_compressStream2(c, &o, &in, ZSTD_e_end);
    stream.append(out.data(), o.pos);
  }
  ZSTD_freeCCtx(c);
  ASSERT_LT(stream.size(), size_t{1} << 20);
  EXPECT_EQ(expand(stream, Compression::Zstd, "zeros").status().condition(), Condition::ExpandsPastRatio);
  EXPECT_EQ(expandedHead(stream, Compression::Zstd, 8192), std::string(8192, '\0'));
}

TEST(ExpandedHead, GivesTheFirstBytesOfTheContentOrWhatADamagedStreamHolds) {
  const std::string text = prose(100 * 1024);
  for (const Compression form : kForms) {
    const std::string bytes = compressed(form, text);
    EXPECT_EQ(expandedHead(bytes, form, 8192), text.substr(0, 8192)) << compressionName(form);
    EXPECT_TRUE(text.starts_with(expandedHead(bytes.substr(0, bytes.size() / 2), form, 200 * 1024)));
  }
}

}  // namespace
}  // namespace ftindex
