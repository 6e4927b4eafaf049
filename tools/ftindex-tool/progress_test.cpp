#include "progress.h"

#include <gtest/gtest.h>

namespace ftindex {
namespace {

TEST(Progress, ShowsDocumentsBytesAndRate) {
  EXPECT_EQ(ProgressLine::text({3, 10, 2048, 4096}, 2.0), "rebuild: 3/10 documents, 2.0 KiB/4.0 KiB, 1.0 KiB/s");
  EXPECT_EQ(ProgressLine::text({0, 0, 0, 0}, 0.0), "rebuild: 0/0 documents, 0 B/0 B, 0 B/s");
}

TEST(Progress, PicksABinaryUnit) {
  const std::pair<double, const char*> cases[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KiB"}, {1536, "1.5 KiB"}, {3.5 * (1 << 20), "3.5 MiB"},
      {1.25 * (1 << 30), "1.2 GiB"}, {2048.0 * (1LL << 40), "2048.0 TiB"}};
  for (auto [bytes, text] : cases) EXPECT_EQ(humanBytes(bytes), text) << bytes;
}

}  // namespace
}  // namespace ftindex
