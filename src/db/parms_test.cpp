#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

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
      {"99999999999 1.5", INT_MAX, 1.5},  // beyond int: the largest page size
      {"999999999999999999999999999 1.5", INT_MAX, 1.5},
  };
  for (const Case& c : cases) {
    Result<Parms> parms = parseParms(c.text);
    ASSERT_TRUE(parms.ok()) << c.text;
    EXPECT_EQ(parms->PAGESIZE, c.pageSize) << c.text;
    EXPECT_EQ(parms->GF, c.gf) << c.text;
  }
}

TEST(ParseParms, RefusesMissingNumbersAndANonPositivePageSize) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "file parms: expected a page size and a growth factor\n"},
      {" \n ", "file parms: expected a page size and a growth factor\n"},
      {"256", "file parms: expected a page size and a growth factor\n"},
      {"256 \n", "file parms: expected a page size and a growth factor\n"},
      {"abc 1.5", "file parms: expected a page size and a growth factor\n"},
      {"256 x1.5", "file parms: expected a page size and a growth factor\n"},
      {"0 1.5", "file parms: page size must be positive\n"},
      {"-256 1.5", "file parms: page size must be positive\n"},
      {"-99999999999 1.5", "file parms: page size must be positive\n"},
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

TEST(ParseParms, RefusesAGrowthFactorBelowOneAndAHalfOnTheErrorStream) {
  const std::pair<const char*, const char*> cases[] = {
      {"256 1.49", "1.49"},
      {"256.5 1.5", "0.5"},  // as %d stops at the point: the growth factor is .5
      {"256 0", "0"},
      {"256 -2", "-2"},
      {"256 nan", "nan"},
  };
  for (const auto& [text, shown] : cases) {
    SCOPED_TRACE(text);
    const Status refused = parseParms(text).status();
    Fatal fatal = testing::fatalOf(refused);
    EXPECT_EQ(fatal.status, -1);
    EXPECT_EQ(fatal.message, std::string("ftindex: file parms: growth factor ") + shown + " violates gf>=1.5\n");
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
