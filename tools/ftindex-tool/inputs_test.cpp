#include "inputs.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/tempdir.h"

namespace ftindex::tool {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> pathsOf(const Inputs& inputs) {
  std::vector<std::string> paths;
  for (const Input& input : inputs.files) paths.push_back(input.path);
  return paths;
}

// What InputOpener reads for each input, in their order: its bytes, or "-" when it opens none.
std::vector<std::string> bytesOpened(const Inputs& inputs) {
  InputOpener opener(inputs);
  std::vector<std::string> read;
  for (const Input& input : inputs.files) {
    std::optional<io::File> file = opener.open(input);
    std::string bytes(64, '\0');
    if (file) bytes.resize(file->readAt(0, bytes.data(), bytes.size()));
    read.push_back(file ? bytes : "-");
  }
  return read;
}

const Excludes kNone;

const CannotRead kReadsAll = [](const std::string& dir, const std::string& why) {
  ADD_FAILURE() << "cannot read " << dir << ": " << why;
};

// A tree with names whose byte order differs from any order of the walk: "Z" before "a", "-"
// before ".", "sub.txt" before "sub/" and "sub/" before "subway", a name of UTF-8 last. Each file
// holds its own name. Beside them what the walk passes over: links to a file and to a directory
// (one to a directory outside), a FIFO.
class WalkedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tree.file("sub/deeper"));
    fs::create_directories(outside.file("secret"));
    outside.write("secret/file", "outside");
    for (const std::string& name : kNames) tree.write(name, name);
    fs::create_symlink(tree.file("a.txt"), tree.file("sub/link-to-a"));
    fs::create_symlink(tree.file("sub"), tree.file("link-to-sub"));
    fs::create_symlink(outside.file("secret"), tree.file("sub/outside"));
    ASSERT_EQ(::mkfifo(tree.file("sub/fifo").c_str(), 0600), 0);
  }

  // Every regular file of the tree, below `operand` as the walk names them.
  std::vector<std::string> named(const std::string& operand) const {
    std::vector<std::string> paths;
    for (const std::string& name : kNames) paths.push_back(operand + name);
    return paths;
  }

  const std::vector<std::string> kNames = {
      "Z.txt", "a.txt",        "b-1",           "b.txt",  "sub.txt",          "sub/b",
      "sub/d", "sub/deeper/c", "sub/deeper/c2", "subway", "\xc3\xa9t\xc3\xa9"};
  TempDir tree, outside;
};

TEST_F(WalkedTree, NamesEveryRegularFileInTheByteOrderOfItsPath) {
  const Inputs walked = collectInputs({tree.path()}, kNone, kReadsAll);
  EXPECT_EQ(pathsOf(walked), named(tree.path() + "/"));
  EXPECT_EQ(bytesOpened(walked), kNames);
  for (const Input& input : walked.files)
    EXPECT_EQ(input.size, static_cast<int64_t>(input.path.size() - tree.path().size() - 1));

  // An operand ending in '/' is not given another; a link the user names is followed; operands
  // keep their order, a file among them, and a file named is opened by its name.
  const Inputs operands =
      collectInputs({tree.file("sub/deeper/"), tree.file("sub/link-to-a"), tree.file("link-to-sub")}, kNone, kReadsAll);
  EXPECT_EQ(pathsOf(operands),
            (std::vector<std::string>{tree.file("sub/deeper/c"), tree.file("sub/deeper/c2"), tree.file("sub/link-to-a"),
                                      tree.file("link-to-sub/b"), tree.file("link-to-sub/d"),
                                      tree.file("link-to-sub/deeper/c"), tree.file("link-to-sub/deeper/c2")}));
  EXPECT_EQ(bytesOpened(operands), (std::vector<std::string>{"sub/deeper/c", "sub/deeper/c2", "a.txt", "sub/b", "sub/d",
                                                             "sub/deeper/c", "sub/deeper/c2"}));
}

// Patterns match the paths below each operand: an excluded directory takes everything below it,
// and an operand itself is never matched.
TEST_F(WalkedTree, LeavesOutWhatThePatternsExclude) {
  const struct {
    std::vector<std::string> patterns;
    std::vector<std::string> below;  // what is left of the walk from the tree's top
  } cases[] = {
      {{"*.txt"}, {"b-1", "sub/b", "sub/d", "sub/deeper/c", "sub/deeper/c2", "subway", "\xc3\xa9t\xc3\xa9"}},
      {{"deeper"}, {"Z.txt", "a.txt", "b-1", "b.txt", "sub.txt", "sub/b", "sub/d", "subway", "\xc3\xa9t\xc3\xa9"}},
      {{"sub/*", "[a-z].txt", "[b-z]*"}, {"Z.txt", "\xc3\xa9t\xc3\xa9"}},
      {{"/sub/deeper/c", "**2"},
       {"Z.txt", "a.txt", "b-1", "b.txt", "sub.txt", "sub/b", "sub/d", "subway", "\xc3\xa9t\xc3\xa9"}},
      {{"sub*/"}, {"Z.txt", "a.txt", "b-1", "b.txt", "sub.txt", "subway", "\xc3\xa9t\xc3\xa9"}},
      {{"deeper/c"}, kNames},  // a path with a '/' is matched from the operand
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected;
    for (const std::string& name : c.below) expected.push_back(tree.file(name));
    EXPECT_EQ(pathsOf(collectInputs({tree.path()}, Excludes(c.patterns), kReadsAll)), expected)
        << ::testing::PrintToString(c.patterns);
  }
  const Inputs operands = collectInputs({tree.file("a.txt"), tree.file("sub")}, Excludes({"*.txt", "d"}), kReadsAll);
  EXPECT_EQ(pathsOf(operands), (std::vector<std::string>{tree.file("a.txt"), tree.file("sub/b"),
                                                         tree.file("sub/deeper/c"), tree.file("sub/deeper/c2")}));
}

// Between the walk and the opening of its files another process swaps a directory for a link to
// one outside the tree, and a file for a link to a file outside: neither is read through, and the
// rest of the tree still is.
TEST_F(WalkedTree, OpensNothingThroughALinkSwappedInAfterTheWalk) {
  const Inputs walked = collectInputs({tree.path()}, kNone, kReadsAll);
  fs::rename(tree.file("sub/deeper"), tree.file("deeper.moved"));
  fs::create_symlink(outside.file("secret"), tree.file("sub/deeper"));
  outside.write("secret/c", "outside");
  fs::remove(tree.file("b.txt"));
  fs::create_symlink(outside.file("secret/file"), tree.file("b.txt"));
  std::vector<std::string> expected = kNames;
  for (const char* swapped : {"b.txt", "sub/deeper/c", "sub/deeper/c2"}) *std::ranges::find(expected, swapped) = "-";
  EXPECT_EQ(bytesOpened(walked), expected);
}

// The operand replaced by another directory after the walk: what is there now was never walked.
TEST_F(WalkedTree, OpensNothingOfAnOperandThatIsAnotherDirectoryNow) {
  const Inputs walked = collectInputs({tree.file("sub")}, kNone, kReadsAll);
  fs::rename(tree.file("sub"), tree.file("sub.old"));
  fs::create_directories(tree.file("sub/deeper"));
  for (const char* name : {"sub/b", "sub/d", "sub/deeper/c", "sub/deeper/c2"}) tree.write(name, "another");
  for (const std::string& bytes : bytesOpened(walked)) EXPECT_EQ(bytes, "-");
}

// A directory that can't be read, below an operand or an operand itself, is told with the
// system's reason and the walk goes on. Root reads any directory: the walk runs as an ordinary
// user then, in a child process.
TEST_F(WalkedTree, TellsOfEachDirectoryItCannotRead) {
  fs::create_directories(tree.file("sub/locked/inner"));
  tree.write("sub/locked/inner/hidden", "hidden");
  fs::create_directories(tree.file("closed"));
  ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(tree.file("sub/locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod(tree.file("closed").c_str(), 0), 0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeEnds[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
    std::string told;
    const Inputs walked =
        collectInputs({tree.file("sub"), tree.file("closed")}, kNone,
                      [&](const std::string& dir, const std::string& why) { told += dir + ": " + why + "\n"; });
    told += std::to_string(walked.files.size()) + " files\n";
    const bool sent = ::write(pipeEnds[1], told.data(), told.size()) == static_cast<ssize_t>(told.size());
    ::_exit(sent ? 0 : 98);
  }
  ::close(pipeEnds[1]);
  std::string told;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<size_t>(n));
  ::close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::chmod(tree.file("sub/locked").c_str(), 0755);
  EXPECT_EQ(told,
            tree.file("sub/locked") + ": Permission denied\n" + tree.file("closed") + ": Permission denied\n4 files\n");
}

}  // namespace
}  // namespace ftindex::tool
