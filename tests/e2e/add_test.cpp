// ftindex-tool add end to end: a tree of files added as the console inserts them one by one, the
// database it creates, and what it skips.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/harness.h"
#include "support/realdocs.h"
#include "util/dirlock.h"

namespace ftindex::testing {
namespace {

namespace fs = std::filesystem;

const char* const kDatabaseFiles[] = {"parms", "B-TREE_FILE", "POSTINGSFILE", "TEXTFILE", "DOCNAMES"};

// A tree of real documents in a directory and a subdirectory, with what add must pass over: a
// binary file, a symbolic link to a file and one to a directory.
class AddTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // In the byte order of their whole paths: "Z" before "a", "-" before ".", "sub.txt" ('.')
    // before "sub/" ('/') and "sub/" before "subway", "sub/d" before "sub/deeper/", a name of UTF-8
    // after every ASCII one.
    const char* const names[] = {"Z.txt", "a.txt",        "b-1",           "b.txt",  "sub.txt",           "sub/b",
                                 "sub/d", "sub/deeper/c", "sub/deeper/c2", "subway", "\xc3\xa9t\xc3\xa9"};
    const std::vector<std::string> docs = realDocuments(std::size(names));
    ASSERT_EQ(docs.size(), std::size(names)) << "too few documentation files on this machine";
    fs::create_directories(tree.file("sub/deeper"));
    for (size_t k = std::size(names); k-- > 0;) tree.write(names[k], docs[k]);  // made in another order
    for (const char* name : names) inOrder.push_back(tree.file(name));
    tree.write("sub/binary.dat", std::string("\x7f" "ELF\0\0\0", 7) + docs[0]);
    fs::create_symlink(tree.file("a.txt"), tree.file("sub/link-to-a"));
    fs::create_symlink(tree.file("sub"), tree.file("link-to-sub"));
  }

  TempDir tree;
  std::vector<std::string> inOrder;  // the files add inserts, in its order
};

TEST_F(AddTree, GivesTheFilesOfTheConsoleInsertingTheSameFilesInOrder) {
  Console console;
  std::string script;
  for (const std::string& file : inOrder) script += "i " + file + "\n";
  ASSERT_EQ(console.run(script + "x\n").status, 0);

  Console added("");
  const Outcome run = added.tool({"add", "--words", "letters", tree.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  // The words depend on the documents of this machine, the time on its speed.
  const std::string counts = "added " + std::to_string(inOrder.size()) + " documents, skipped 1 file, indexed ";
  EXPECT_TRUE(run.out.starts_with(counts) && run.out.find(" words in ") != std::string::npos &&
              run.out.ends_with(" s\n") && run.out.find('\n') == run.out.size() - 1)
      << run.out;
  EXPECT_EQ(run.err, "Creating parms (256 1.5)...\nCreating postings file...\nInitializing Postings File...\n"
                     "Creating B-tree file...\nCreating text file...\nftindex-tool add: skipped 1 file that looks "
                     "binary (--verbose lists them, --binary adds them)\n");
  for (const char* file : kDatabaseFiles) EXPECT_TRUE(added.file(file) == console.file(file)) << file;
  EXPECT_EQ(added.tool({"check", "--deep"}).status, 0);
}

// Files that look binary are told in one line at the end, each with --verbose; --quiet tells of
// errors alone, and no progress; the summary stays.
TEST_F(AddTree, TellsOfBinaryFilesInOneLineOrEachAndOfErrorsAloneWhenQuiet) {
  tree.write("sub/deeper/core", std::string("\0", 1));
  const std::string creating =
      "Creating parms (256 1.5)...\nCreating postings file...\nInitializing Postings File...\n"
      "Creating B-tree file...\nCreating text file...\n";
  const std::string nosuch = "ftindex-tool add: cannot open nosuch: No such file or directory\n";
  const struct {
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      {{},
       creating + nosuch +
           "ftindex-tool add: skipped 2 files that look binary (--verbose lists them, --binary adds them)\n"},
      {{"--verbose"},
       creating + nosuch + "ftindex-tool add: skipped " + tree.file("sub/binary.dat") +
           ": it looks binary (a NUL byte in its first 8 KiB)\nftindex-tool add: skipped " +
           tree.file("sub/deeper/core") + ": it looks binary (a NUL byte in its first 8 KiB)\n"},
      {{"-q"}, nosuch},
      {{"--binary", "--quiet"}, nosuch},
  };
  for (const auto& c : cases) {
    Console added("");
    std::vector<std::string> args = {"add", "--words", "letters", "nosuch", tree.path()};
    args.insert(args.begin() + 1, c.options.begin(), c.options.end());
    const Outcome run = added.tool(args);
    const bool binary = c.options.size() > 1;
    EXPECT_EQ(run.err, c.err) << ::testing::PrintToString(c.options);
    EXPECT_TRUE(run.out.starts_with("added " + std::to_string(inOrder.size() + (binary ? 2 : 0)) +
                                    " documents, skipped " + (binary ? "1 file" : "3 files") + ", indexed "))
        << run.out;
    EXPECT_EQ(run.status, 1);  // nosuch was left out
  }
  const Outcome both = Console().tool({"add", "-q", "-v", tree.path()});
  EXPECT_EQ(both.status, 2);
  EXPECT_TRUE(both.err.starts_with("ftindex-tool add: --quiet and --verbose exclude each other\n")) << both.err;
}

// --exclude leaves out what its patterns match below each operand, the operand itself never: the
// files come out as the console's after inserting the files left.
TEST_F(AddTree, LeavesOutWhatExcludeMatches) {
  const std::vector<std::string> left = {tree.file("Z.txt"), tree.file("sub/b"), tree.file("sub/d"),
                                         tree.file("\xc3\xa9t\xc3\xa9")};
  Console console;
  std::string script;
  for (const std::string& file : left) script += "i " + file + "\n";
  ASSERT_EQ(console.run(script + "x\n").status, 0);

  Console added("");
  const Outcome run = added.tool({"add", "--words", "letters", "--exclude", "/[a-b]*", "--exclude=deeper/", tree.file("Z.txt"), tree.path(),
                                  "--exclude", "/Z.txt", "--exclude", "sub/*.*", "--exclude", "sub?*"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("added 4 documents, skipped 0 files, ")) << run.out;
  for (const char* file : kDatabaseFiles) EXPECT_TRUE(added.file(file) == console.file(file)) << file;
}

// Inputs given one by one, the order kept; a directory given by a relative path, from the working
// directory; what the console's i refuses, skipped with its message.
TEST_F(AddTree, TakesOperandsInTheirOrderAndSkipsWhatInsertionRefuses) {
  Console added;
  added.write("doc", "Owls hunt mice at night.\n");
  const Outcome run = added.tool({"add", "--binary", tree.file("sub/d"), "nosuch", "TEXTFILE", "doc",
                                  tree.file("sub/binary.dat"), tree.file("link-to-sub")});
  EXPECT_EQ(run.status, 1);  // nosuch and TEXTFILE were left out
  EXPECT_NE(run.out.find("added 8 documents, skipped 2 files, "), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("ftindex-tool add: cannot open nosuch: No such file or directory\n"
                         "Error: Cannot Open Input Word File: TEXTFILE\n"),
            std::string::npos)
      << run.err;
  const std::string here = fs::canonical(added.dir().path()).string();
  const Outcome owls = added.tool({"query", "owls", "--json"});
  EXPECT_NE(owls.out.find("\"name\": \"" + here + "/doc\""), std::string::npos) << owls.out;
}

// A fatal error that ends the insertions (here a full disk, as a file-size limit makes it) ends the
// add with the summary of what it did and the error's message; what was added stays.
TEST_F(AddTree, AFatalErrorEndsTheRunAndWhatWasAddedStays) {
  Console added;
  ASSERT_EQ(added.run("x\n").status, 0);
  added.limitFileSize(20000);
  const Outcome run = added.tool({"add", tree.path()});
  added.limitFileSize(RLIM_INFINITY);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.out.starts_with("added ")) << run.out;
  EXPECT_TRUE(run.err.ends_with(": File too large\n")) << run.err;
  EXPECT_EQ(added.tool({"check"}).status, 0);
}

TEST(Add, CreatesADatabaseOnlyWhereThereIsNone) {
  Console fresh("");
  fresh.write("doc", "Owls hunt mice at night.\n");
  EXPECT_EQ(fresh.tool({"add", "--parms=64 2", "doc"}).status, 0);
  EXPECT_EQ(fresh.file("parms"), "64 2 words=unicode\n");
  EXPECT_EQ(fresh.tool({"add", "--parms", "64 2", "doc"}).status, 0);  // the parms it has

  const Outcome other = fresh.tool({"add", "--parms", "128 2", "doc"});
  EXPECT_EQ(other.status, 2);
  const std::string dir = io::directoryName(fresh.dir().path());
  EXPECT_EQ(other.err, "ftindex-tool: " + dir + ": the database has parms 64 2 already: --parms is for a new one\n");
  for (const char* parms : {"64", "64 1.2", "abc", "16 1.5", "1048577 1.5", "64 inf", "64 0x"}) {
    const Outcome bad = fresh.tool({"add", "--parms", parms, "doc"});
    EXPECT_EQ(bad.status, 2) << parms;
    EXPECT_NE(bad.err.find("--parms needs a page size from 17 to 1048576 and a growth factor from 1.5 to 1000, as "
                           "\"256 1.5\", not '" + std::string(parms) + "'"),
              std::string::npos)
        << bad.err;
  }
  // The growth factor shown as it reads back, not rounded to "2".
  fresh.write("parms", "64 2.0000001\n");
  EXPECT_EQ(fresh.tool({"add", "--parms", "64 2", "doc"}).err,
            "ftindex-tool: " + dir + ": the database has parms 64 2.0000001 already: --parms is for a new one\n");

  // Without parms but with its files a database can't be read: no page size can be assumed.
  fs::remove(fresh.dir().file("parms"));
  const std::string text = fresh.file("TEXTFILE");
  EXPECT_EQ(fresh.tool({"add", "doc"}).err,
            "ftindex-tool: " + dir + ": file parms not found\n"
            "ftindex-tool: parms holds \"PAGESIZE GROWTHFACTOR\", the page size of the tree and the growth factor of "
            "posting blocks; its files need the ones they were made with, such as: echo '256 1.5' > parms\n");
  EXPECT_EQ(fresh.file("TEXTFILE"), text);
  EXPECT_FALSE(fresh.dir().exists("parms"));
}

// A name that holds a tab, which the console can't be given: query shows it escaped in its line,
// and as it is in JSON.
// A document whose words POSTINGSFILE has no room for is skipped with one line, the files after
// it are still added, and the exit status says that one was left out. (Three documents leave
// lists of 3 in blocks of 4 under growth factor 2, and two free blocks of class 0: the three new
// words of "new" need one more.)
TEST(Add, SkipsADocumentThatPostingsfileHasNoRoomForAndSaysSoInItsStatus) {
  Console console("64 2");
  console.write("old", "Owls hunt.\n");
  console.write("new", "Owls hunt mice, bats and rats.\n");
  ASSERT_EQ(console.run("i old\ni old\nx\n").status, 0);
  ASSERT_EQ(console.tool({"add", "old"}).status, 0);
  fs::resize_file(console.dir().file("POSTINGSFILE"), 2147483640);  // sparse: room for no new block
  const Outcome run = console.tool({"add", "new", "old"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.starts_with("added 1 document, skipped 1 file, indexed 2 words in ")) << run.out;
  EXPECT_EQ(run.err, "Error: new not inserted: its words would take POSTINGSFILE past 2147483647 bytes\n");
  const Outcome typed = console.run("i new\nx\n");
  EXPECT_EQ(typed.status, 0);
  EXPECT_NE(typed.out.find("\n*** Inserting new\nError: new not inserted: its words would take POSTINGSFILE past "
                           "2147483647 bytes\n" + kMenu),
            std::string::npos)
      << typed.out;
  EXPECT_EQ(console.tool({"query", "hunt"}).out.find("Owls hunt mice"), std::string::npos);
}

// Every message about a file names it: a word too long to be a key is told in one line after the
// file's name (which --quiet leaves out), as are the files insertion refuses, which make the
// status 1.
TEST(Add, NamesTheFileInEveryMessageAboutIt) {
  Console console("64 1.5\n");
  console.write("long", "Owls hunt supercalifragilisticexpialidociously at night.\n");
  console.write("tagged", std::string("Owls \x16 hunt.\n"));
  const Outcome run = console.tool({"add", "long", "tagged"});
  EXPECT_EQ(run.err,
            "Creating postings file...\nInitializing Postings File...\nCreating B-tree file...\nCreating text file...\n"
            "ftindex-tool add: long: the word 'supercalifragilistic...' (36 letters) is longer than a key can "
            "hold; the document is added without it\n"
            "Error: tagged contains the byte 0x16 that separates documents - not inserted\n");
  EXPECT_TRUE(run.out.starts_with("added 1 document, skipped 1 file, indexed 3 words in ")) << run.out;
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(console.tool({"add", "--quiet", "long", "tagged"}).err,
            "Error: tagged contains the byte 0x16 that separates documents - not inserted\n");
}

// A file whose size reads 0 on a file system that does not report sizes (/proc/self/mem, which
// can't be read from its start, and /proc/self/status, which holds lines) is skipped with its
// reason, not added as an empty document, with --update too; being left out, they make the
// status 1.
TEST(Add, SkipsAFileWhoseFileSystemDoesNotReportItsSize) {
  Console console("64 1.5\n");
  console.write("doc", "Owls hunt mice at night.\n");
  ASSERT_EQ(console.tool({"add", "doc"}).status, 0);
  const std::string text = console.file("TEXTFILE");
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"add", "/proc/self/mem", "/proc/self/status"}, "added 0 documents, skipped 2 files, "},
      {{"add", "--update", "/proc/self/mem", "/proc/self/status"},
       "added 0 documents, replaced 0, removed 0, unchanged 0, skipped 2 files, "},
  };
  for (const auto& [args, summary] : cases) {
    const Outcome run = console.tool(args);
    EXPECT_EQ(run.status, 1) << args[1];
    EXPECT_TRUE(run.out.starts_with(summary)) << run.out;
    EXPECT_EQ(run.err,
              "ftindex-tool add: skipped /proc/self/mem: it is on proc, a file system that does not report file sizes\n"
              "ftindex-tool add: skipped /proc/self/status: it is on proc, a file system that does not report file "
              "sizes\n");
    EXPECT_EQ(console.file("TEXTFILE"), text) << args[1];
  }
}

// A database directory that does not exist is made, as mkdir makes it: in a directory that does.
TEST(Add, MakesTheDirectoryOfANewDatabaseInOneThatExists) {
  Console console("");
  console.write("doc", "Owls hunt mice at night.\n");
  const Outcome made = console.tool({"-C", "new", "add", "doc"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(made.err.starts_with("Creating directory new...\nCreating parms (256 1.5 words=unicode)...\n")) << made.err;
  EXPECT_EQ(console.tool({"-C", "new", "query", "owls"}).status, 0);
  EXPECT_EQ(console.tool({"-C", "new", "add", "doc"}).err, "");  // there now

  const Outcome deeper = console.tool({"-C", "not/there", "add", "doc"});
  EXPECT_EQ(deeper.status, 2);
  EXPECT_EQ(deeper.err, "ftindex-tool: cannot create directory not/there: No such file or directory\n");
  EXPECT_FALSE(console.dir().exists("not"));
}

TEST(Add, NamesAnyFileItAdds) {
  Console console;
  console.write("tab\there", "Owls hunt mice at night.\n");
  ASSERT_EQ(console.tool({"add", "tab\there"}).status, 0);
  const std::string here = fs::canonical(console.dir().path()).string();
  EXPECT_EQ(console.tool({"query", "owls"}).out, "0\t" + here + "/tab\\x09here\t0.2877\n  Owls hunt mice at night.\n");
  EXPECT_NE(console.tool({"query", "owls", "--json"}).out.find("\"" + here + "/tab\\u0009here\""), std::string::npos);
  EXPECT_EQ(console.tool({"stats"}).out.find("named documents:    1\n") != std::string::npos, true);
}

}  // namespace
}  // namespace ftindex::testing
