/*
 * Checks the naming functions on fixed strings, opening no file, so the results don't depend on
 * the machine.
 */
#include "util/path.h"

#include <gtest/gtest.h>

namespace ftindex::io {
namespace {

TEST(AbsoluteName, JoinsARelativeNameToTheWorkingDirectoryWithoutResolvingIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"doc.txt", "/home/u/doc.txt"},
      {"./docs/a", "/home/u/docs/a"},
      {"docs//sub/./b", "/home/u/docs/sub/b"},
      {"../other/c", "/home/u/../other/c"},   // ".." may cross a symbolic link: kept
      {"/abs/./d", "/abs/d"},
      {"/", "/"},
      {"dir/", "/home/u/dir"},
      {"tab\tand\nnewline", "/home/u/tab\tand\nnewline"},
  };
  for (auto [path, name] : cases) EXPECT_EQ(absoluteName("/home/u", path), name) << path;
  // The root ends in '/' already, so the joined text is "//x" and the empty component between the
  // slashes is dropped.
  EXPECT_EQ(absoluteName("/", "x"), "/x");
}

TEST(DocumentName, IsAbsoluteOrNoneWhereTheWorkingDirectoryHasNoName) {
  EXPECT_EQ(documentName(std::string("/w"), "./d//e/"), "/w/d/e");
  // An absolute path is named without a working directory.
  EXPECT_EQ(documentName(std::nullopt, "/abs"), "/abs");
  EXPECT_EQ(documentName(std::nullopt, "rel"), std::nullopt);
}

}  // namespace
}  // namespace ftindex::io
