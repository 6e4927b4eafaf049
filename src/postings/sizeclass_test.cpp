/*
 * Pins the capacity table for several growth factors, then checks both lookups on the table for
 * 1.5, at its capacities and on sizes between them.
 */
#include "postings/sizeclass.h"

#include <gtest/gtest.h>

#include <vector>

namespace ftindex {
namespace {

std::vector<int32_t> firstClasses(const CapacityTable& table, size_t n) {
  return std::vector<int32_t>(table.begin(), table.begin() + n);
}

TEST(BuildListSize, GrowsByTheFactorRoundedUp) {
  // Rounding up is what separates small classes: 1.5^4 = 5.0625 gives 6, not 5.
  EXPECT_EQ(firstClasses(buildListSize(1.5), 18),
            (std::vector<int32_t>{1, 2, 3, 4, 6, 8, 12, 18, 26, 39, 58, 87, 130, 195, 292, 438, 657, 986}));
  const CapacityTable powersOfTwo = buildListSize(2);
  // Ends at class 30, since 2^31 has no int32_t value to compare with.
  for (int i = 0; i < 31; ++i) EXPECT_EQ(powersOfTwo[i], int32_t{1} << i) << "class " << i;
}

TEST(BuildListSize, ClassesPastThe32BitRangeHoldTheLargestOffsetCount) {
  for (double gf : {1.5, 2.0, 10.0}) {
    SCOPED_TRACE(gf);
    const CapacityTable table = buildListSize(gf);
    int i = 1;
    for (; i < NUMCLASSES && table[i] < INT32_MAX; ++i) EXPECT_GT(table[i], table[i - 1]);
    // Fails if the loop above ran off the table, so the next loop checks at least one capped
    // class.
    ASSERT_LT(i, NUMCLASSES);
    for (; i < NUMCLASSES; ++i) EXPECT_EQ(table[i], INT32_MAX) << "class " << i;
  }
  EXPECT_EQ(buildListSize(2)[30], 1 << 30);
  EXPECT_EQ(buildListSize(2)[31], INT32_MAX);  // 2^31 does not fit
}

TEST(IsFull, ExactlyTheCapacitiesOfTheClasses) {
  const CapacityTable table = buildListSize(1.5);
  for (int64_t count : {1, 2, 3, 4, 6, 8, 12, 986}) EXPECT_TRUE(isfull(table, count)) << count;
  for (int64_t count : {0, 5, 7, 9, 13, 985}) EXPECT_FALSE(isfull(table, count)) << count;
}

TEST(SizeClass, SmallestClassThatHoldsTheSizeAndNeverPastTheTable) {
  const CapacityTable table = buildListSize(1.5);
  struct Case {
    int64_t size;
    int cls;
  };
  // Size 5 lies between capacities 4 and 6, so it takes class 4, which holds 6. For INT32_MAX the
  // answer is 53, the first capped class; one more fits no capacity, so the scan runs on to the
  // last class.
  const Case cases[] = {{0, 0},  {1, 0},  {2, 1},  {3, 2},  {4, 3},           {5, 4},
                        {6, 4},  {7, 5},  {9, 6},  {986, 17}, {987, 18},      {INT32_MAX, 53},
                        {int64_t{INT32_MAX} + 1, NUMCLASSES - 1}, {INT64_MAX, NUMCLASSES - 1}};
  for (const Case& c : cases) EXPECT_EQ(sizeClass(table, c.size), c.cls) << "size " << c.size;
}

}  // namespace
}  // namespace ftindex
