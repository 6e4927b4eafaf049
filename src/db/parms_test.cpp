#include <gtest/gtest.h>

#include <string>

#include "btree/page.h"
#include "db/database.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::expectFatal;

TEST(ParseParms, ReadsAPageSizeAndAGrowthFactorAsPercentDPercentLf) {
  struct Case {
    const char* text;
    int pageSize;
    double gf;
  };
  const Case cases[] = {
      {"256 1.5", 256, 1.5},
      {"  128\n2", 128, 2.0},
      {"+64\t1.5e0 and the rest", 64, 1.5},
      {"17 1e1\n", 17, 10.0},
      {"1048576 1000", 1048576, 1000.0},  // the bounds themselves
      {"64 0x1p1", 64, 2.0},              // %lf reads hexadecimal too
  };
  for (const Case& c : cases) {
    Result<Parms> parms = parseParms(c.text);
    ASSERT_TRUE(parms.ok()) << c.text;
    EXPECT_EQ(parms->PAGESIZE, c.pageSize) << c.text;
    EXPECT_EQ(parms->GF, c.gf) << c.text;
  }
}

TEST(ParseParms, RefusesMissingNumbersAndAPageSizeOutOfBounds) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "file parms: expected a page size and a growth factor\n"},
      {" \n ", "file parms: expected a page size and a growth factor\n"},
      {"256", "file parms: expected a page size and a growth factor\n"},
      {"256 \n", "file parms: expected a page size and a growth factor\n"},
      {"abc 1.5", "file parms: expected a page size and a growth factor\n"},
      {"256 x1.5", "file parms: expected a page size and a growth factor\n"},
      // An item that %lf can't complete is no number, though strtod would read a part of it.
      {"64 0x", "file parms: expected a page size and a growth factor\n"},
      {"64 infinit", "file parms: expected a page size and a growth factor\n"},
      {"0 1.5", "file parms: page size must be at least 17\n"},
      {"-256 1.5", "file parms: page size must be at least 17\n"},
      {"-99999999999 1.5", "file parms: page size must be at least 17\n"},
      {"1048577 1.5", "file parms: page size must be at most 1048576\n"},
      {"1000000000 1.5", "file parms: page size must be at most 1048576\n"},
      {"2147483647 1.5", "file parms: page size must be at most 1048576\n"},
      {"99999999999 1.5", "file parms: page size must be at most 1048576\n"},  // beyond int
      {"999999999999999999999999999 1.5", "file parms: page size must be at most 1048576\n"},
      {"1048577 inf", "file parms: page size must be at most 1048576\n"},  // the page size first
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    const Status refused = parseParms(text).status();
    Fatal fatal = testing::fatalOf(refused);
    EXPECT_EQ(fatal.status, -1);
    EXPECT_EQ(fatal.message, message);
    EXPECT_FALSE(refused.diagnostic());
  }
}

// The smallest page size is that of the empty root leaf a new tree starts with, as the page
// encoding writes it; one byte less and creation could not write the root.
TEST(ParseParms, TheSmallestPageSizeHoldsTheEmptyRootLeaf) {
  PageHdr root;
  fillIn(root);
  EXPECT_EQ(root.NumBytes, MINPAGESIZE);
  const std::pair<int, bool> cases[] = {{1, false}, {15, false}, {16, false}, {17, true}, {18, true}, {96, true}};
  for (const auto& [pageSize, accepted] : cases) {
    SCOPED_TRACE(pageSize);
    const Result<Parms> parms = parseParms(std::to_string(pageSize) + " 1.5");
    ASSERT_EQ(parms.ok(), accepted);
    if (accepted) EXPECT_EQ(parms->PAGESIZE, pageSize);
    else EXPECT_EQ(parms.status().message(), "file parms: page size must be at least 17\n");
  }
}

TEST(ParseParms, RefusesAGrowthFactorOutOfBoundsOnTheErrorStreamAsItReadsBack) {
  const struct {
    const char* text;
    const char* shown;
    const char* condition;
  } cases[] = {
      {"256 1.49", "1.49", "gf>=1.5"},
      {"256.5 1.5", "0.5", "gf>=1.5"},  // as %d stops at the point: the growth factor is .5
      {"256 0", "0", "gf>=1.5"},
      {"256 -2", "-2", "gf>=1.5"},
      {"256 nan", "nan", "gf>=1.5"},
      {"256 1.0000001", "1.0000001", "gf>=1.5"},  // not rounded to 1
      {"256 1.4999999999999998", "1.4999999999999998", "gf>=1.5"},
      {"256 1000.0000000000001", "1000.0000000000001", "gf<=1000"},
      {"256 1e10", "1e+10", "gf<=1000"},
      {"256 inf", "inf", "gf<=1000"},
      {"256 infinity", "inf", "gf<=1000"},
      {"256 1e5000", "inf", "gf<=1000"},  // too large for a double
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Status refused = parseParms(c.text).status();
    Fatal fatal = testing::fatalOf(refused);
    EXPECT_EQ(fatal.status, -1);
    EXPECT_EQ(fatal.message,
              std::string("ftindex: file parms: growth factor ") + c.shown + " violates " + c.condition + "\n");
    EXPECT_TRUE(refused.diagnostic());
  }
}

TEST(Setparms, AMissingParameterFileEndsTheRun) {
  testing::TempDir dir;
  Database db;
  Fatal fatal = testing::fatalOf(setparms(db, dir.path()));
  EXPECT_EQ(fatal.status, -1);
  EXPECT_EQ(fatal.message, "file parms not found\n");
  EXPECT_FALSE(dir.exists(POSTINGSFILE));
}

TEST(Setparms, SetsTheCapacityTableFromTheGrowthFactor) {
  testing::TestDb t(128, 2);
  EXPECT_EQ(t.db().PAGESIZE, 128);
  EXPECT_EQ(t.db().GF, 2.0);
  EXPECT_EQ(t.db().LISTSIZE[10], 1024);
}

}  // namespace
}  // namespace ftindex
