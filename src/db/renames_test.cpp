// RENAMES as bytes: what a rebuild records of its new files reads back as it was written, from
// either copy when the other is damaged, and is refused when both are.
#include "db/renames.h"

#include <gtest/gtest.h>

namespace ftindex {
namespace {

const std::vector<NewFile> kFiles = {{journal::kPostings, {1, 77}, 400},
                                     {journal::kNames, {1, 78}, 8},
                                     {journal::kText, {1, 79}, 123456},
                                     {journal::kTree, {1, 80}, 4096}};

TEST(Renames, ReadBackAsWrittenFromEitherCopy) {
  for (const std::vector<NewFile>& files : {kFiles, std::vector<NewFile>(kFiles.begin(), kFiles.begin() + 2)}) {
    const std::string bytes = encodeRenames(files);
    EXPECT_EQ(*decodeRenames(bytes), files);
    // Each byte of either copy changed in turn: the other copy still reads whole.
    for (size_t at = 8; at < bytes.size(); ++at) {
      std::string damaged = bytes;
      damaged[at] ^= 0x40;
      const Result<std::vector<NewFile>> read = decodeRenames(damaged);
      ASSERT_TRUE(read.ok()) << "byte " << at;
      EXPECT_EQ(*read, files) << "byte " << at;
    }
  }
}

TEST(Renames, DamagedInBothCopiesIsRefused) {
  const std::string bytes = encodeRenames(kFiles);
  const size_t copy = (bytes.size() - 8) / 2;
  std::string both = bytes;
  both[8 + 10] ^= 1;
  both[8 + copy + 10] ^= 1;
  for (const std::string& damaged : {both, bytes.substr(0, 8 + copy - 1), std::string("FTRENAMX") + bytes.substr(8),
                                     std::string(bytes.size(), '\0')})
    EXPECT_EQ(decodeRenames(damaged).status().code(), Status::Code::Corrupted);
}

}  // namespace
}  // namespace ftindex
