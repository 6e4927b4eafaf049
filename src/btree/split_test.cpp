#include "btree/split.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ftindex {
namespace {

TEST(ChooseSplit, UsualShapesWhenBothHalvesFit) {
  // n: entries kept on the left (a leaf's include its separator; a non-leaf's next entry goes up).
  struct Shape {
    int n;
    int leafKept;
    int nonLeafKept;
  };
  const Shape shapes[] = {{2, 2, 1}, {3, 2, 1}, {4, 2, 1}, {5, 3, 2}, {6, 3, 2}, {7, 4, 3}};
  for (const Shape& s : shapes) {
    const std::vector<int> sizes(s.n, 12);
    EXPECT_EQ(chooseSplit(true, sizes, 1000), s.leafKept) << "leaf of " << s.n;
    EXPECT_EQ(chooseSplit(false, sizes, 1000), s.nonLeafKept) << "non-leaf of " << s.n;
  }
}

TEST(ChooseSplit, NearestPositionAtWhichBothHalvesFit) {
  // Each page is 17 bytes of header plus its entries. Leaf halves are [0, kept) and [kept, n);
  // non-leaf halves [0, kept) and (kept, n).
  struct Case {
    const char* what;
    bool leaf;
    std::vector<int> sizes;
    int pageSize;
    std::optional<int> kept;
  };
  const Case cases[] = {
      {"leaf: long last entry keeps one more", true, {10, 10, 10, 60}, 80, 3},
      {"leaf: long first entry keeps one less", true, {60, 10, 10, 10}, 80, 1},
      {"leaf of two splits one and one", true, {40, 40}, 80, 1},
      {"leaf: two away from the usual position", true, {10, 10, 10, 10, 10, 50}, 70, 5},
      {"leaf: the nearer of two that fit", true, {10, 10, 10, 10, 10, 40}, 70, 4},
      {"non-leaf: long entry goes up", false, {10, 10, 10, 50, 10}, 70, 3},
      {"non-leaf: right half left empty", false, {10, 10, 70}, 80, 2},
      {"non-leaf: where a leaf has no position", false, {38, 50, 38}, 100, 1},
      {"leaf: no position with three", true, {38, 50, 38}, 100, std::nullopt},
      {"leaf: no position with two", true, {40, 40}, 50, std::nullopt},
      {"leaf: one entry larger than a page", true, {70}, 80, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(chooseSplit(c.leaf, c.sizes, c.pageSize), c.kept) << c.what;
}

}  // namespace
}  // namespace ftindex
