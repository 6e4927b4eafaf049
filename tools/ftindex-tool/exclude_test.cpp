/*
 * Checks the exclusion rules from the inside out: first globMatches on bare strings, then a single
 * ExcludePattern on paths, then a list of patterns in Excludes. The first two tests walk tables
 * whose rows hold the input and the expected answer, so a new case is one more row. The last makes
 * its few calls directly.
 */
#include "exclude.h"

#include <gtest/gtest.h>

namespace ftindex::tool {
namespace {

TEST(Exclude, GlobsMatchAsRsyncReadsThem) {
  const struct {
    const char* glob;
    const char* text;
    bool matches;
  } cases[] = {
      {"*.gz", "changelog.gz", true},   {"*.gz", "changelog.gz.txt", false}, {"*.gz", ".gz", true},
      {"*", "", true},                  {"*", "a/b", false},                 {"a*/b", "ab/b", true},
      {"a*/b", "a/x/b", false},         {"a**/b", "a/x/y/b", true},          {"**", "a/b/c", true},
      {"**/b", "b", false},             {"**/b", "x/b", true},               {"?", "a", true},
      {"?", "/", false},                {"?", "", false},                    {"??", "abc", false},
      {"[a-c]x", "bx", true},           {"[a-c]x", "dx", false},             {"[!a-c]x", "dx", true},
      {"[^a-c]x", "ax", false},         {"[]]", "]", true},                  {"[!]]", "]", false},
      {"[ab-]", "-", true},             {"[/]", "/", false},                 {"[!a]", "/", false},
      {"[abc", "[abc", true},           {"[", "[", true},                    {"\\*", "*", true},
      {"\\*", "a", false},              {"a\\", "a\\", true},                {"", "", true},
      {"", "a", false},                 {"README", "README", true},          {"README", "readme", false},
      {"*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"***", "a/b", true},             {"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", true},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so the glob and text are printed to tell which
  // row failed.
  for (const auto& c : cases) EXPECT_EQ(globMatches(c.glob, c.text), c.matches) << c.glob << " ~ " << c.text;
}

// "*" excludes "anything/at/all" because only "all" is compared. "/src" counts as having a slash
// although the slash is stripped before matching, so it is compared with all of "x/src" and fails.
TEST(Exclude, APatternWithoutASlashMatchesTheLastComponentAndOneWithItTheWholePath) {
  const struct {
    const char* pattern;
    const char* path;
    bool directory;
    bool excluded;
  } cases[] = {
      {"*.gz", "a.gz", false, true},           {"*.gz", "x/y/a.gz", false, true},
      {"build", "build", true, true},          {"build", "src/build", true, true},
      {"build", "src/build.c", false, false},  {"build/", "src/build", true, true},
      {"build/", "src/build", false, false},   {"src/build", "src/build", true, true},
      {"src/build", "x/src/build", true, false}, {"/src", "src", true, true},
      {"/src", "x/src", true, false},          {"src/*.c", "src/a.c", false, true},
      {"src/*.c", "src/sub/a.c", false, false}, {"src/**.c", "src/sub/a.c", false, true},
      {"**/test", "a/b/test", true, true},     {"*", "anything/at/all", false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExcludePattern(c.pattern).excludes(c.path, c.directory), c.excluded) << c.pattern << " ~ " << c.path;
}

// A default-constructed list has no patterns and so excludes nothing. "tmp/" tells the directory
// "x/tmp" from a file of that name.
TEST(Exclude, AnyPatternExcludes) {
  const Excludes none;
  EXPECT_FALSE(none.excludes("a.gz", false));
  const Excludes some({"*.gz", "tmp/"});
  EXPECT_TRUE(some.excludes("x/a.gz", false));
  EXPECT_TRUE(some.excludes("x/tmp", true));
  EXPECT_FALSE(some.excludes("x/tmp", false));
  EXPECT_FALSE(some.excludes("x/a.txt", false));
}

}  // namespace
}  // namespace ftindex::tool
