// No file of a database is used through a symbolic link: a link in the place of any of them,
// pointing at a file outside the directory that the user of the run may write, is refused in one
// line by every program that would have written through it, and the file it points at keeps its
// bytes. The directory itself may be a link: that is the user's own path to it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/harness.h"

namespace ftindex::testing {
namespace {

namespace fs = std::filesystem;

// A database of two documents as an ordinary user runs it, with `name` moved out to a directory
// of its own and a link to it left in its place; the outside file may be written by anyone.
class LinkedFile {
 public:
  explicit LinkedFile(const std::string& name) : name_(name) {
    console_.write("a", "owls hunt voles\n");
    console_.write("b", "moles dig setts\n");
    console_.write("c", "badgers dig too\n");
    EXPECT_EQ(console_.run("i a i b x\n").status, 0);
    EXPECT_EQ(console_.tool({"query", "owls"}).status, 0);  // DOCWORDS
    if (!console_.dir().exists(name)) console_.write(name, "");
    fs::rename(console_.dir().file(name), outside_.file(name));
    fs::permissions(outside_.file(name), fs::perms::all);
    fs::permissions(outside_.path(), fs::perms::all);
    fs::create_symlink(outside_.file(name), console_.dir().file(name));
    outsideBytes_ = outside_.read(name);
    console_.runAsOrdinaryUser();
  }

  const Console& console() const { return console_; }
  // The line that refuses it, which ftindex-tool begins with its own name and the directory's.
  std::string refusal() const { return name_ + " is a symbolic link - refusing to use it\n"; }
  bool outsideUnchanged() const { return outside_.read(name_) == outsideBytes_; }
  bool stillALink() const { return fs::is_symlink(console_.dir().file(name_)); }

 private:
  std::string name_;
  Console console_;
  TempDir outside_;
  std::string outsideBytes_;
};

TEST(Links, InThePlaceOfADatabaseFileAreRefusedAndNeverWrittenThrough) {
  for (const char* name : {"B-TREE_FILE", "POSTINGSFILE", "TEXTFILE", "DOCNAMES", "JOURNAL", "CHANGES", "parms"}) {
    SCOPED_TRACE(name);
    const LinkedFile linked(name);
    const Outcome console = linked.console().run("i c x\n");
    EXPECT_EQ(console.status, 255);
    EXPECT_NE(console.err.find("ftindex: " + linked.refusal()), std::string::npos) << console.out << console.err;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"add", "c"}, {"remove", "a"}, {"rebuild"}, {"rebuild", "--compact"}}) {
      SCOPED_TRACE(args[0]);
      const Outcome tool = linked.console().tool(args);
      EXPECT_EQ(tool.status, 2) << tool.out << tool.err;
      EXPECT_TRUE(tool.err.starts_with("ftindex-tool: ") && tool.err.ends_with(linked.refusal())) << tool.err;
    }
    EXPECT_TRUE(linked.outsideUnchanged());
    EXPECT_TRUE(linked.stillALink());
  }
}

// DOCWORDS, which searches may write again at any time, is read as missing through a link and
// written anew in its place: the link goes, never the file it pointed at.
TEST(Links, InThePlaceOfDocWordsAreReplacedNeverFollowed) {
  const LinkedFile linked("DOCWORDS");
  const Outcome added = linked.console().tool({"add", "c"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(linked.console().tool({"query", "--count", "badgers"}).out, "1\n");
  EXPECT_TRUE(linked.outsideUnchanged());
  EXPECT_FALSE(linked.stillALink());
}

// The directory named by a link is the directory: its files are used as they are.
TEST(Links, NamingTheDirectoryItselfAreTheUsersPath) {
  Console console;
  console.write("doc", "owls hunt voles\n");
  TempDir elsewhere;
  const std::string link = elsewhere.file("db");
  fs::create_symlink(console.dir().path(), link);
  const Outcome run = console.run("i doc x\n", FTINDEX_BINARY);
  ASSERT_EQ(run.status, 0);
  const Outcome query = console.tool({"-C", link, "query", "--count", "owls"});
  EXPECT_EQ(query.status, 0) << query.err;
  EXPECT_EQ(query.out, "1\n");
}

}  // namespace
}  // namespace ftindex::testing
