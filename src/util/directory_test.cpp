#include "util/directory.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>

#include "support/tempdir.h"

namespace ftindex::io {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A directory holding one entry of each kind below it, and a directory outside it that links
// point to.
class EntriesOfEachKind : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(top.file("in/sub"));
    fs::create_directories(outside.file("secret"));
    top.write("in/file", "twelve bytes");
    outside.write("secret/file", "outside");
    fs::create_symlink(outside.file("secret"), top.file("in/link-to-dir"));
    fs::create_symlink(outside.file("secret/file"), top.file("in/link-to-file"));
    ASSERT_EQ(::mkfifo(top.file("in/fifo").c_str(), 0600), 0);
    dir = Directory::open(top.file("in"));
    ASSERT_TRUE(dir);
  }

  TempDir top, outside;
  std::optional<Directory> dir;
};

TEST_F(EntriesOfEachKind, ListsEachEntryAsItselfNeverWhatALinkPointsTo) {
  std::map<std::string, DirectoryEntry::Kind> kinds;
  int64_t fileSize = -1;
  ASSERT_TRUE(dir->list([&](const DirectoryEntry& entry) {
    kinds[entry.name] = entry.kind;
    if (entry.name == "file") fileSize = entry.size;
  }));
  using Kind = DirectoryEntry::Kind;
  const std::map<std::string, Kind> expected = {{"file", Kind::Regular},
                                                {"sub", Kind::Directory},
                                                {"link-to-dir", Kind::Other},
                                                {"link-to-file", Kind::Other},
                                                {"fifo", Kind::Other}};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(fileSize, 12);
}

// Only a regular file opens as a file and only a directory as a directory, links to either never
// (as the system says it: a link is no directory, and one is not followed to a file);
// a name of more than one entry is refused before the system is asked. A FIFO is refused without
// waiting for a writer.
TEST_F(EntriesOfEachKind, OpensOnlyWhatTheEntryItselfIs) {
  struct Case {
    const char* entry;
    int fileError;       // of openFile; 0 when it opens
    int directoryError;  // of openBelow
  };
  const Case cases[] = {
      {"file", 0, ENOTDIR},
      {"sub", EINVAL, 0},
      {"link-to-dir", ELOOP, ENOTDIR},
      {"link-to-file", ELOOP, ENOTDIR},
      {"fifo", EINVAL, ENOTDIR},
      {"missing", ENOENT, ENOENT},
      {"sub/..", EINVAL, EINVAL},
      {"..", EINVAL, EINVAL},
      {"", EINVAL, EINVAL},
  };
  for (const Case& c : cases) {
    errno = 0;
    const std::optional<File> file = dir->openFile(c.entry, "shown name");
    EXPECT_EQ(file ? 0 : errno, c.fileError) << c.entry;
    if (file) {
      EXPECT_EQ(file->name(), "shown name");
    }
    errno = 0;
    const std::optional<Directory> below = dir->openBelow(c.entry);
    EXPECT_EQ(below ? 0 : errno, c.directoryError) << c.entry;
  }
}

TEST(File, ADuplicateReadsTheSameFileOnItsOwn) {
  TempDir dir;
  dir.write("doc", "some words");
  std::optional<File> file = File::open(dir.file("doc"), File::Mode::ReadOnly);
  ASSERT_TRUE(file);
  std::optional<File> copy = file->duplicate();
  ASSERT_TRUE(copy);
  copy->close();
  char bytes[4] = {};
  EXPECT_EQ(file->readAt(5, bytes, 4), 4u);
  EXPECT_EQ(std::string(bytes, 4), "word");
}

// A tree whose directory "a" is swapped for a link to a directory outside it, as another process
// may do during a walk.
TEST(DirectoryTree, NeverReachesThroughADirectorySwappedForALink) {
  TempDir top, outside;
  fs::create_directories(top.file("a/b/c"));
  fs::create_directories(top.file("a/d"));
  fs::create_directories(outside.file("b/c"));
  fs::create_directories(outside.file("d"));
  std::optional<Directory> opened = Directory::open(top.path());
  ASSERT_TRUE(opened);
  const FileId topId = *opened->id();
  DirectoryTree tree(std::move(*opened));
  ASSERT_NE(tree.open(""), nullptr);
  EXPECT_EQ(tree.open("")->id(), topId);
  const Directory* c = tree.open("a/b/c");
  ASSERT_NE(c, nullptr);
  const FileId cId = *c->id();
  EXPECT_EQ(cId, *Directory::open(top.file("a/b/c"))->id());
  EXPECT_EQ(tree.open("a/b/c/.."), nullptr);  // a walk below the top never goes up

  fs::rename(top.file("a"), top.file("a.real"));
  fs::create_symlink(outside.path(), top.file("a"));
  for (const char* path : {"a/d", "a/b", "a/b/c", "a/b/c/x"}) {
    errno = 0;
    EXPECT_EQ(tree.open(path), nullptr) << path;
    EXPECT_EQ(errno, ENOTDIR) << path;  // what a link is to an open of a directory alone
  }
  // The real directory, moved, is still reached by its own path.
  ASSERT_NE(tree.open("a.real/b/c"), nullptr);
  EXPECT_EQ(*tree.open("a.real/b/c")->id(), cId);
}

}  // namespace
}  // namespace ftindex::io
