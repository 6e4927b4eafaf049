/*
 * Checks how readArguments turns an argument list into options, operands, a first mistake and a
 * help flag. Tables of Case rows go through expectRead, which compares these results for one row;
 * the test of repeated options reads one list and then asks Arguments by name. Both values of
 * OptionsEnd are covered: reading through the whole list, and stopping at the first operand.
 */
#include <gtest/gtest.h>

#include "command.h"

namespace ftindex::tool {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;
using Strings = std::vector<std::string>;

struct Case {
  Strings args;
  Options options;
  Strings operands;
  std::string mistake;
  bool help = false;
};

// EXPECT rather than ASSERT lets the other fields and rows be compared after a mismatch; the
// printed args tell which row failed.
void expectRead(const std::vector<Option>& options, OptionsEnd end, const Case& c) {
  const ReadArguments read = readArguments(c.args, options, end);
  const std::string shown = ::testing::PrintToString(c.args);
  EXPECT_EQ(read.arguments.options, c.options) << shown;
  EXPECT_EQ(read.arguments.operands, c.operands) << shown;
  EXPECT_EQ(read.mistake, c.mistake) << shown;
  EXPECT_EQ(read.help, c.help) << shown;
}

TEST(ReadArguments, OptionsInEveryFormAndTheirMistakes) {
  const std::vector<Option> options = {{"count"}, {"max-pages", 0, "a number"}, {nullptr, 'C', "a directory"}};
  // The first mistake is kept, so -x after --nosuch goes unreported, while a later --help still
  // sets the flag. For --count=1 getopt_long leaves 1000 in optopt, which leads back to options[0]
  // and its name.
  const Case cases[] = {
      {{"a", "--count", "b"}, {{"count", ""}}, {"a", "b"}, ""},
      {{"--max-pages=3", "--max-pages", "4"}, {{"max-pages", "3"}, {"max-pages", "4"}}, {}, ""},
      {{"-Cdir", "-C", "other"}, {{"C", "dir"}, {"C", "other"}}, {}, ""},
      {{"a", "--", "--count", "-C"}, {}, {"a", "--count", "-C"}, ""},
      {{"-", "x"}, {}, {"-", "x"}, ""},
      {{"--nosuch", "-x"}, {}, {}, "unknown option '--nosuch'"},
      {{"-x"}, {}, {}, "unknown option '-x'"},
      {{"--count=1"}, {}, {}, "option '--count' takes no value"},
      {{"--max-pages"}, {}, {}, "--max-pages needs a number"},
      {{"a", "-C"}, {}, {"a"}, "-C needs a directory"},
      {{"--nosuch", "--help"}, {}, {}, "unknown option '--nosuch'", true},
      {{"-h"}, {}, {}, "", true},
  };
  for (const Case& c : cases) expectRead(options, OptionsEnd::AtDoubleDash, c);
}

TEST(ReadArguments, AnOptionGivenAgainKeepsEveryValue) {
  const ReadArguments read =
      readArguments({"--exclude", "*.gz", "a", "--exclude=tmp/", "--count"}, {{"exclude", 0, "a pattern"}, {"count"}},
                    OptionsEnd::AtDoubleDash);
  EXPECT_EQ(read.arguments.values("exclude"), (Strings{"*.gz", "tmp/"}));
  EXPECT_EQ(read.arguments.value("exclude"), "tmp/");
  EXPECT_EQ(read.arguments.values("count"), Strings{""});
  EXPECT_EQ(read.arguments.values("nosuch"), Strings{});
}

TEST(ReadArguments, TheToolsOptionsEndAtTheCommand) {
  const std::vector<Option> options = {{nullptr, 'C', "a directory"}, {"version", 'V'}};
  // Reading stops at check, so the -V behind it stays an operand. Alone, -V is answered by its
  // letter but recorded under the long name, version.
  const Case cases[] = {
      {{"-C", "d", "check", "--deep", "-V"}, {{"C", "d"}}, {"check", "--deep", "-V"}, ""},
      {{"-V"}, {{"version", ""}}, {}, ""},
      {{"--", "-C"}, {}, {"-C"}, ""},
  };
  for (const Case& c : cases) expectRead(options, OptionsEnd::AtFirstOperand, c);
}

}  // namespace
}  // namespace ftindex::tool
