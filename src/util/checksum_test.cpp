// The two hashes of util/, against their published values.
#include <string>

#include <gtest/gtest.h>

#include "util/contenthash.h"
#include "util/crc32c.h"

namespace ftindex {
namespace {

TEST(Crc32c, GivesThePublishedValues) {
  struct Case {
    std::string bytes;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000},
      {"123456789", 0xE3069283},
      {std::string(32, '\0'), 0x8A9136AA},
      {std::string(32, '\xff'), 0x62A8AB43},
  };
  for (const Case& c : cases) EXPECT_EQ(crc32c(c.bytes), c.crc) << c.bytes.size();
}

// The processor's instruction, where there is one, and the tables agree at every length and
// alignment of the steps, from any earlier crc.
TEST(Crc32c, InstructionAndSoftwareAgree) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 131 + i / 7));
  for (const uint32_t crc : {0u, 0xE3069283u, 0xFFFFFFFFu})
    for (size_t start = 0; start < 8; ++start)
      for (size_t n = 0; start + n <= bytes.size(); n += n < 40 ? 1 : 37)
        EXPECT_EQ(crc32cExtend(crc, bytes.data() + start, n), crc32cExtendInSoftware(crc, bytes.data() + start, n))
            << crc << " " << start << " " << n;
}

// The eight-byte steps and the byte-at-a-time tail agree wherever the bytes are split.
TEST(Crc32c, ExtendingByThePiecesGivesTheWhole) {
  std::string bytes;
  for (int i = 0; i < 41; ++i) bytes.push_back(static_cast<char>(i * 37 + 11));
  for (size_t cut = 0; cut <= bytes.size(); ++cut)
    EXPECT_EQ(crc32cExtend(crc32c(bytes.data(), cut), bytes.data() + cut, bytes.size() - cut), crc32c(bytes)) << cut;
}

TEST(ContentHash, GivesThePublishedValuesOfXxh64) {
  const std::string stripe = "123456789ABCDEF";
  struct Case {
    std::string bytes;
    uint64_t hash;
  };
  const Case cases[] = {
      {"", 0xEF46DB3751D8E999ULL},
      {"1", 0xB7B41276360564D4ULL},
      {"1234", 0xD8316E61D84F6BA4ULL},  // one 4-byte word
      {"123456789", 0x8CB841DB40E6AE83ULL},
      {stripe + stripe + "1", 0x107DC0D6700D877BULL},  // 31 bytes: no stripe
      {stripe + stripe + "12", 0xC5B09BEBB8CD6667ULL},  // 32: one stripe
      {stripe + stripe + "123456789", 0xC42D1E348E671D65ULL},
      {stripe + stripe + stripe + stripe + stripe + stripe, 0x098DCB2F96B684FDULL},
      {std::string(100 * 1024, '\xff'), 0x2F1BB6AA5D0CABCCULL},
  };
  for (const Case& c : cases) EXPECT_EQ(contentHash(c.bytes), c.hash) << c.bytes.size();
}

}  // namespace
}  // namespace ftindex
