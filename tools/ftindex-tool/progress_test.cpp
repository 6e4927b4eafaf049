/*
 * Checks the wording of the progress line and of the byte and duration formats it is built from.
 * ProgressLine::text takes the counts and the elapsed seconds as arguments, so the results depend
 * on neither the clock nor a terminal. Redrawing and wiping the line are not exercised here, and
 * nothing is written to the stderr passed in.
 */
#include "progress.h"

#include <gtest/gtest.h>

namespace ftindex {
namespace {

TEST(Progress, ShowsItemsBytesRateAndTimeLeft) {
  const ProgressLine rebuild(stderr, "rebuild", "documents");
  // 2048 bytes in 2 s make 1024 B/s, and the 2048 bytes left take another 2 s. Half the bytes are
  // done, so the estimate shows although 3 s have not passed.
  EXPECT_EQ(rebuild.text({3, 10, 2048, 4096}, 2.0), "rebuild: 3/10 documents, 2.0 KiB/4.0 KiB, 1.0 KiB/s, 2 s left");
  EXPECT_EQ(rebuild.text({0, 0, 0, 0}, 0.0), "rebuild: 0/0 documents, 0 B/0 B, 0 B/s");
  EXPECT_EQ(rebuild.text({10, 10, 4096, 4096}, 2.0), "rebuild: 10/10 documents, 4.0 KiB/4.0 KiB, 2.0 KiB/s");
  const ProgressLine add(stderr, "add", "files");
  // Only 0.1% of the bytes are done, but 4 s are enough. At 256 B/s the remaining 1047552 bytes
  // take 4092 s, which is 1 h 08 min.
  EXPECT_EQ(add.text({1, 4, 1024, 1024 * 1024}, 4.0), "add: 1/4 files, 1.0 KiB/1.0 MiB, 256 B/s, 1 h 08 min left");
}

// An estimate from the first moments of a run says little: it waits for 3 s or 5% of the bytes.
TEST(Progress, EstimatesTheTimeLeftOnlyAfterAFewSecondsOrAFewPercent) {
  const ProgressLine add(stderr, "add", "files");
  // The rows sit on either side of each threshold: 2.9 s against 3.0 s, and 49 against 50 bytes of
  // 1000. In the last row the time is long enough, but a rate of 0 gives nothing to divide by, so
  // no estimate appears.
  const struct {
    Progress progress;
    double elapsed;
    const char* text;
  } cases[] = {
      {{1, 1000, 1024, 1 << 30}, 0.1, "add: 1/1000 files, 1.0 KiB/1.0 GiB, 10.0 KiB/s"},
      {{1, 1000, 1024, 1 << 30}, 2.9, "add: 1/1000 files, 1.0 KiB/1.0 GiB, 353 B/s"},
      {{1, 1000, 3 << 20, 1 << 30}, 3.0, "add: 1/1000 files, 3.0 MiB/1.0 GiB, 1.0 MiB/s, 17 min 01 s left"},
      {{10, 100, 49, 1000}, 0.5, "add: 10/100 files, 49 B/1000 B, 98 B/s"},
      {{10, 100, 50, 1000}, 0.5, "add: 10/100 files, 50 B/1000 B, 100 B/s, 10 s left"},
      {{1, 4, 1024, 1024 * 1024}, 2.9, "add: 1/4 files, 1.0 KiB/1.0 MiB, 353 B/s"},
      {{0, 4, 0, 1024}, 5.0, "add: 0/4 files, 0 B/1.0 KiB, 0 B/s"},
  };
  for (const auto& c : cases) EXPECT_EQ(add.text(c.progress, c.elapsed), c.text) << c.elapsed;
}

TEST(Progress, PicksABinaryUnit) {
  // 1.25 lies exactly halfway and printf rounds it to the even digit, giving 1.2. TiB is the
  // largest unit, so 2048 TiB is not reduced further.
  const std::pair<double, const char*> cases[] = {
      {0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KiB"}, {1536, "1.5 KiB"}, {3.5 * (1 << 20), "3.5 MiB"},
      {1.25 * (1 << 30), "1.2 GiB"}, {2048.0 * (1LL << 40), "2048.0 TiB"}};
  for (auto [bytes, text] : cases) EXPECT_EQ(humanBytes(bytes), text) << bytes;
}

TEST(Progress, RoundsTheTimeLeftToWhatAPersonReads) {
  // Rounding to whole seconds comes before the unit is chosen: 59.6 becomes 60 and so reads "1 min
  // 00 s", never "60 s".
  const std::pair<double, const char*> cases[] = {
      {0.4, "0 s"},         {59.4, "59 s"},       {59.6, "1 min 00 s"},
      {185, "3 min 05 s"}, {3600, "1 h 00 min"}, {7620, "2 h 07 min"}};
  for (auto [seconds, text] : cases) EXPECT_EQ(humanDuration(seconds), text) << seconds;
}

}  // namespace
}  // namespace ftindex
