#include <gtest/gtest.h>

#include <string>

#include "btree/page.h"
#include "db/database.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using Condition = Status::Condition;

TEST(ParseParms, ReadsAPageSizeAndAGrowthFactorAsPercentDPercentLf) {
  struct Case {
    const char* text;
    int pageSize;
    double gf;
  };
  // Reading stops after the second number, so "and the rest" is ignored. The growth factors are
  // exact in binary, which lets the loop compare doubles for equality.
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
    // A failed parse holds no value to look into, so the test stops here rather than going on to
    // the fields.
    ASSERT_TRUE(parms.ok()) << c.text;
    EXPECT_EQ(parms->PAGESIZE, c.pageSize) << c.text;
    EXPECT_EQ(parms->GF, c.gf) << c.text;
  }
}

TEST(ParseParms, RefusesMissingNumbersAndAPageSizeOutOfBounds) {
  const Status noNumbers = Status::invalid(Condition::ParmsUnreadable);
  const Status tooSmall = Status::invalid(Condition::PageSizeTooSmall, {.number = 17});
  const Status tooLarge = Status::invalid(Condition::PageSizeTooLarge, {.number = 1048576});
  const std::pair<const char*, Status> cases[] = {
      {"", noNumbers},
      {" \n ", noNumbers},
      {"256", noNumbers},
      {"256 \n", noNumbers},
      {"abc 1.5", noNumbers},
      {"256 x1.5", noNumbers},
      // An item that %lf can't complete is no number, though strtod would read a part of it.
      {"64 0x", noNumbers},
      {"64 infinit", noNumbers},
      {"0 1.5", tooSmall},
      {"-256 1.5", tooSmall},
      {"-99999999999 1.5", tooSmall},
      {"1048577 1.5", tooLarge},
      {"1000000000 1.5", tooLarge},
      {"2147483647 1.5", tooLarge},
      {"99999999999 1.5", tooLarge},  // beyond int
      {"999999999999999999999999999 1.5", tooLarge},
      {"1048577 inf", tooLarge},  // the page size first
  };
  for (const auto& [text, refusal] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseParms(text).status(), refusal);
  }
}

// The word format follows the numbers as "words=NAME"; without it a database is of the letters
// format, and anything else after the numbers is passed over as it always was. A name this build
// does not know is refused, so that a database of a later build is never read with the wrong keys.
TEST(ParseParms, ReadsTheWordFormatAfterTheNumbers) {
  struct Case {
    const char* text;
    WordFormat words;
    bool named;
  };
  const Case cases[] = {
      {"256 1.5", WordFormat::Letters, false},
      {"256 1.5\n", WordFormat::Letters, false},
      {"256 1.5 unicode", WordFormat::Letters, false},  // not "words=": passed over
      {"256 1.5 words=letters", WordFormat::Letters, true},
      {"256 1.5 words=unicode\n", WordFormat::Unicode, true},
      {"256\t1.5\n words=unicode and more", WordFormat::Unicode, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<Parms> parms = parseParms(c.text);
    ASSERT_TRUE(parms.ok());
    EXPECT_EQ(parms->words, c.words);
    EXPECT_EQ(parms->wordsNamed, c.named);
  }
  EXPECT_EQ(parseParms("256 1.5 words=klingon").status(),
            Status::invalid(Condition::UnknownWordFormat, {.detail = "klingon"}));
  EXPECT_EQ(parseParms("256 1.5 words=").status(), Status::invalid(Condition::UnknownWordFormat, {.detail = ""}));
  // What parms are written as reads back as the same parms.
  for (const WordFormat words : {WordFormat::Letters, WordFormat::Unicode}) {
    const std::string text = parmsText(512, 2.25, words);
    Result<Parms> parms = parseParms(text);
    ASSERT_TRUE(parms.ok()) << text;
    EXPECT_EQ(parms->PAGESIZE, 512);
    EXPECT_EQ(parms->GF, 2.25);
    EXPECT_EQ(parms->words, words);
  }
  EXPECT_EQ(parmsText(256, 1.5, WordFormat::Letters), "256 1.5\n");
  EXPECT_EQ(parmsText(256, 1.5, WordFormat::Unicode), "256 1.5 words=unicode\n");
}

// The smallest page size is that of the empty root leaf a new tree starts with, as the page
// encoding writes it; one byte less and creation could not write the root.
TEST(ParseParms, TheSmallestPageSizeHoldsTheEmptyRootLeaf) {
  PageHdr root;
  fillIn(root);
  EXPECT_EQ(root.NumBytes, kMinPageSize);
  const std::pair<int, bool> cases[] = {{1, false}, {15, false}, {16, false}, {17, true}, {18, true}, {96, true}};
  for (const auto& [pageSize, accepted] : cases) {
    SCOPED_TRACE(pageSize);
    const Result<Parms> parms = parseParms(std::to_string(pageSize) + " 1.5");
    ASSERT_EQ(parms.ok(), accepted);
    if (accepted) EXPECT_EQ(parms->PAGESIZE, pageSize);
    else EXPECT_EQ(parms.status(), Status::invalid(Condition::PageSizeTooSmall, {.number = 17}));
  }
}

TEST(ParseParms, RefusesAGrowthFactorOutOfBoundsOnTheErrorStreamAsItReadsBack) {
  const struct {
    const char* text;
    const char* shown;
    Condition violated;
  } cases[] = {
      {"256 1.49", "1.49", Condition::GrowthFactorTooSmall},
      {"256.5 1.5", "0.5", Condition::GrowthFactorTooSmall},  // as %d stops at the point: the growth factor is .5
      {"256 0", "0", Condition::GrowthFactorTooSmall},
      {"256 -2", "-2", Condition::GrowthFactorTooSmall},
      {"256 nan", "nan", Condition::GrowthFactorTooSmall},
      {"256 1.0000001", "1.0000001", Condition::GrowthFactorTooSmall},  // not rounded to 1
      {"256 1.4999999999999998", "1.4999999999999998", Condition::GrowthFactorTooSmall},
      {"256 1000.0000000000001", "1000.0000000000001", Condition::GrowthFactorTooLarge},
      {"256 1e10", "1e+10", Condition::GrowthFactorTooLarge},
      {"256 inf", "inf", Condition::GrowthFactorTooLarge},
      {"256 infinity", "inf", Condition::GrowthFactorTooLarge},
      {"256 1e5000", "inf", Condition::GrowthFactorTooLarge},  // too large for a double
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseParms(c.text).status(), Status::invalid(c.violated, {.detail = c.shown}));
  }
}

TEST(Setparms, AMissingParameterFileEndsTheRun) {
  testing::TempDir dir;
  Database db;
  EXPECT_EQ(setparms(db, dir.path()), Status::notFound(Condition::ParmsNotFound));
  EXPECT_FALSE(dir.exists(POSTINGSFILE));
}

TEST(Setparms, SetsTheCapacityTableFromTheGrowthFactor) {
  testing::TestDb t(128, 2);
  EXPECT_EQ(t.db().PAGESIZE(), 128);
  EXPECT_EQ(t.db().GF(), 2.0);
  EXPECT_EQ(t.db().LISTSIZE()[10], 1024);
}

}  // namespace
}  // namespace ftindex
