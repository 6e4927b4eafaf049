// The console's dialogue, its start and exit, and the files a first run creates.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/harness.h"
#include "ftindex/version.h"

namespace ftindex::testing {
namespace {

// Builds the bytes expected for a root leaf without keys: the letter L, then four little-endian
// 4-byte integers, 1, -3, 17 and 0. PageDumpOfAFreshRoot shows the same values as page number,
// next-leaf pointer, bytes occupied and number of keys. The 17 is the size of this header itself,
// 1 + 4 * 4. pageSize must be at least 17, or the fill length below goes negative and converts to
// a huge size.
std::string emptyRootLeaf(int pageSize) {
  std::string page = "L";
  // The pieces that hold zero bytes need their explicit length of 4, since a string made from a
  // bare literal would stop at the first zero. The bytes of -3 contain none, so that literal can
  // be appended as it is.
  page += std::string("\x01\x00\x00\x00", 4) + "\xfd\xff\xff\xff" + std::string("\x11\x00\x00\x00", 4) +
          std::string(4, '\0');
  // The fill is the digit '0', byte 0x30, and not a zero byte. A page of exactly 17 bytes gets no
  // fill.
  return page + std::string(pageSize - 17, '0');
}

TEST(Console, ExitAloneCreatesTheThreeFiles) {
  Console console;
  Outcome run = console.run("x\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, freshRun(kMenu));
  EXPECT_EQ(console.file("POSTINGSFILE"), std::string(400, '\xff'));
  EXPECT_EQ(console.file("B-TREE_FILE"), emptyRootLeaf(256));
  // The expected content is empty, so existence is checked separately.
  EXPECT_TRUE(console.dir().exists("TEXTFILE"));
  EXPECT_EQ(console.file("TEXTFILE"), "");

  // The same directory is used again, so this run finds the files of the first and prints just the
  // menu and the exit line, without the rest of what freshRun expects.
  Outcome second = console.run("x\n");
  EXPECT_EQ(second.out, kMenu + "\n*** Exiting .........\n");
}

// The scripts stop at different points of the dialogue: before any command, after blanks, after a
// command letter that still wants its argument, and between the two bounds of a range. Each must
// end with status 0 and the exit line, and an "i" cut short must add nothing to TEXTFILE.
TEST(Console, EndOfInputEndsTheRunAsExitDoes) {
  const char* scripts[] = {"", "  \n", "i", "p", "s", "S", "R apple", "A", "a  "};
  for (const char* script : scripts) {
    Console console;
    Outcome run = console.run(script);
    EXPECT_EQ(run.status, 0) << script;
    EXPECT_TRUE(run.out.ends_with("\n*** Exiting .........\n")) << script;
    EXPECT_EQ(console.file("TEXTFILE"), "") << script;
  }
}

// Each script gets " x" appended, so the expected output is the menu, the command's own text, and
// the menu again before the exit. "Sx" shows that a command's argument may follow its letter
// without a blank: the word searched for is "x", and the appended x still ends the run. Bounds are
// echoed as typed, "Bee" with its capital, and a range with a refused bound prints no count, not
// even 0.
TEST(Console, CommandDialogues) {
  struct Case {
    const char* script;
    std::string printed;
  };
  // On the empty tree of a first run the queries find nothing; a refused bound ends a range.
  const Case cases[] = {
      {"R apple pear", "enter 1st word: enter 2nd word: \n*** Finding keys within range from apple to pear \n"},
      {"r a b", "enter 1st word: enter 2nd word: \n*** Finding the count of keys within range from a to b \n"
                "\"a\" is a common word - no searching is done\n"},
      {"r Bee cow", "enter 1st word: enter 2nd word: \n*** Finding the count of keys within range from Bee to cow \n"
                    "0\n"},
      {"R x1 the", "enter 1st word: enter 2nd word: \n*** Finding keys within range from x1 to the \n"
                   "illegal word:|x1|\n\"the\" is a common word - no searching is done\n"},
      {"A 0.5", "enter epsilon-distance: \n*** Finding all pairs within distance 0.500000: \n"},
      {"a 2", "enter epsilon-distance: \n*** Finding the count of all pairs within distance 2.000000: \n0\n"},
      {"?", "\n*** Illegal command \"?\"\n"},
      {"~", "\n*** Illegal command \"~\"\n"},
      {"Bee", "\n*** Illegal command \"Bee\"\n"},
      {"Sx", "enter search-word: \n*** Searching for word x \nkey \"x\": not found\n"},
      {"P", "\n*** Scanning... \n"},
      {"T", "\n*** Printing tree in order .........\n(0) \n"},
      {"i nosuchfile", "give input file name: \n*** Inserting nosuchfile\n"
                       "Error: Cannot Open Input Word File: nosuchfile\n"},
  };
  for (const Case& c : cases) {
    // A new console for each case keeps the tree empty and the run a first one, which both the
    // answers and freshRun depend on.
    Console console;
    Outcome run = console.run(std::string(c.script) + " x");
    EXPECT_EQ(run.out, freshRun(kMenu + c.printed + kMenu)) << c.script;
  }
}

// The first letter decides, and the run ends there: were "never" read as a command, a second menu
// and an illegal-command line would follow.
TEST(Console, XyzIsExit) {
  Console console;
  EXPECT_EQ(console.run("xyz never read").out, freshRun(kMenu));
}

TEST(Console, DistanceThatDoesNotScanKeepsTheLastOne) {
  Console console;
  // No distance has been read yet in this run, so the heading shows 0.000000.
  Outcome run = console.run("A zz x");
  // The unscanned token stays in the input and is read as the next command.
  EXPECT_EQ(run.out, freshRun(kMenu + "enter epsilon-distance: \n*** Finding all pairs within distance 0.000000: \n" +
                              kMenu + "\n*** Illegal command \"zz\"\n" + kMenu));
  // The second query answers with the distance of the first.
  console.write("d", "cat cats dog\n");
  // The distance 1.25 takes in all three pairs of the stored words, the widest being cat and dog
  // at 1.10858. The second A therefore has to repeat the same three lines under a heading that
  // again says 1.250000.
  run = console.run("i d A 1.25 A zz x");
  const std::string pairs = "cat cats 5.48363e-05\ncat dog 1.10858\ncats dog 1.10853\n";
  // The output is searched and not compared whole, because the insertion prints its own text
  // first.
  EXPECT_NE(run.out.find("distance 1.250000: \n" + pairs + kMenu +
                         "enter epsilon-distance: \n*** Finding all pairs within distance 1.250000: \n" + pairs +
                         kMenu + "\n*** Illegal command \"zz\"\n"),
            std::string::npos)
      << run.out;
}

// Only the echo of the bounds is checked, with all 5000 letters in it; what is printed after it
// about so long a bound is left open here.
TEST(Console, LongTokensAreReadWhole) {
  Console console;
  std::string word(5000, 'q');
  Outcome run = console.run("R " + word + " b x");
  EXPECT_NE(run.out.find("from " + word + " to b \n"), std::string::npos);
}

// The fresh tree has page 1 alone, so 2 is already past the last, and so is 99999999999, which
// does not fit in 32 bits. The token "abc" is answered like 0 and -7 and is used up: the next menu
// is followed by the prompt for 2, not by an illegal-command line as after an unscanned distance.
TEST(Console, PageDumpOfAFreshRoot) {
  Console console;
  Outcome run = console.run("p 1 p 0 p abc p 2 p 99999999999 p -7 x");
  const std::string prompt = "pagenumber=?\n";
  const std::string startAtOne = "page numbers start from 1 and on\n";
  const std::string pastLast = "page numbers start from 1 and not exceed the last one \n";
  EXPECT_EQ(run.out, freshRun(kMenu + prompt +
                              "Leafstatus:L\nPage#:1\nPtrtoNextLeafPage:-3\nNumber of bytes occcupied:17\n"
                              "Number of keys:0\n\n" +
                              kMenu + prompt + startAtOne + kMenu + prompt + startAtOne + kMenu + prompt +
                              pastLast + kMenu + prompt + pastLast + kMenu + prompt + startAtOne + kMenu));
}

bool isEmpty(const TempDir& dir) { return std::filesystem::is_empty(dir.path()); }

TEST(CommandLine, HelpAndVersionTouchNoFile) {
  const std::string usage = "Usage: ftindex [--help | --version]\n";
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  };
  // The help text is taken from one run and then expected of both --help and -h, so its wording
  // can change freely as long as the usage line and the mentions below stay.
  Console reference("");
  const std::string help = reference.run("", FTINDEX_BINARY, {"--help"}).out;
  ASSERT_TRUE(help.starts_with(usage)) << help;
  for (const char* mention : {"working directory", "parms", "\n  i FILE", "\n  R LOW HIGH", "\n  A DIST", "ftindex(1)"})
    EXPECT_NE(help.find(mention), std::string::npos) << mention;
  const Case cases[] = {
      {{"--help"}, help},
      {{"-h"}, help},
      {{"--version"}, "ftindex " FTINDEX_VERSION "\n"},
  };
  for (const Case& c : cases) {
    Console console("");  // without parms: not even those are read
    Outcome run = console.run("x\n", FTINDEX_BINARY, c.args);
    EXPECT_EQ(run.status, 0) << c.args[0];
    EXPECT_EQ(run.out, c.printed) << c.args[0];
    EXPECT_EQ(run.err, "") << c.args[0];
    EXPECT_TRUE(isEmpty(console.dir())) << c.args[0];
  }
}

// An option counts only when it stands alone. The message names the first argument that does not
// fit: for "--help x" that is x, and for "--version --help" it is --help, though either would be
// accepted by itself. An empty argument is refused too and shows as two quotes with nothing
// between. The status is 2, where a refused parms file gives 255.
TEST(CommandLine, AnyOtherArgumentIsOneLineOnTheErrorStream) {
  struct Case {
    std::vector<std::string> args;
    std::string unexpected;
  };
  const Case cases[] = {
      {{"-x"}, "-x"}, {{"data"}, "data"}, {{"--versions"}, "--versions"},
      {{""}, ""},     {{"--help", "x"}, "x"}, {{"--version", "--help"}, "--help"},
  };
  for (const Case& c : cases) {
    Console console("");
    Outcome run = console.run("x\n", FTINDEX_BINARY, c.args);
    EXPECT_EQ(run.status, 2) << c.args[0];
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "ftindex: unexpected argument '" + c.unexpected +
                           "': the console takes none (see 'ftindex --help')\n");
    EXPECT_TRUE(isEmpty(console.dir())) << c.args[0];
  }
}

TEST(Parms, RefusedBeforeAnyFileIsTouched) {
  struct Case {
    const char* parms;  // nullptr: no parms file
    int status;
    const char* out;
    const char* err;  // a part of the error stream
  };
  // The table covers values on the wrong side of each bound, and text that is no complete number,
  // such as "0x" and "infinit". A growth factor of nan is reported against gf>=1.5, a comparison
  // that nan can never satisfy, while inf breaks gf<=1000. The value 1.0000001 must be printed
  // with all its digits, not rounded to 1.
  const Case cases[] = {
      {nullptr, 255, "file parms not found\n", "growth factor of posting blocks; to make a new database here: echo '256 1.5' > parms\n"},
      {"", 255, "file parms: expected a page size and a growth factor\n", ""},
      {"256", 255, "file parms: expected a page size and a growth factor\n", ""},
      {"abc 1.5", 255, "file parms: expected a page size and a growth factor\n", ""},
      {"0 1.5", 255, "file parms: page size must be at least 17\n", ""},
      {"-5 2", 255, "file parms: page size must be at least 17\n", ""},
      {"256 1.49", 255, "", "gf>=1.5"},
      {"256 nan", 255, "", "gf>=1.5"},
      {"1000000000 1.5", 255, "file parms: page size must be at most 1048576\n", ""},
      {"2147483647 1.5", 255, "file parms: page size must be at most 1048576\n", ""},
      {"256 inf", 255, "", "ftindex: file parms: growth factor inf violates gf<=1000\n"},
      {"256 1e10", 255, "", "ftindex: file parms: growth factor 1e+10 violates gf<=1000\n"},
      {"64 0x", 255, "file parms: expected a page size and a growth factor\n", ""},
      {"64 infinit", 255, "file parms: expected a page size and a growth factor\n", ""},
      {"256 1.0000001", 255, "", "ftindex: file parms: growth factor 1.0000001 violates gf>=1.5\n"},
      {"256 1.5 words=klingon", 255, "",
       "ftindex: file parms: the word format 'klingon' is not one this build knows (letters, unicode): the database "
       "is left as it is\n"},
  };
  for (const Case& c : cases) {
    Console console(c.parms ? c.parms : "");
    // An empty string given to Console leaves the directory without a parms file, which is what
    // the nullptr case wants; the case of an empty parms file has to write one itself.
    if (c.parms && !*c.parms) console.write("parms", "");
    Outcome run = console.run("x\n");
    EXPECT_EQ(run.status, c.status) << (c.parms ? c.parms : "(none)");
    EXPECT_EQ(run.out, c.out) << (c.parms ? c.parms : "(none)");
    // Standard output is compared whole, but the error stream only has to contain c.err. An empty
    // c.err is found in any text, so those cases do not check the error stream.
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_FALSE(console.dir().exists("POSTINGSFILE"));
    EXPECT_FALSE(console.dir().exists("B-TREE_FILE"));
    EXPECT_FALSE(console.dir().exists("TEXTFILE"));
  }
}

TEST(Parms, TheBoundsThemselvesAreAccepted) {
  // 17 is the smallest page, filled entirely by the leaf's header, and 1048576 with 1000 takes
  // both upper bounds at once.
  const std::pair<const char*, int> cases[] = {{"17 1.5", 17}, {"128 1.5", 128}, {"1048576 1000", 1048576}};
  for (const auto& [parms, pageSize] : cases) {
    Console console(parms);
    EXPECT_EQ(console.run("x").status, 0) << parms;
    EXPECT_EQ(console.file("B-TREE_FILE"), emptyRootLeaf(pageSize)) << parms;
  }
}

// A page one byte too small for the empty root leaf is refused as the other bounds are, before
// the postings file that creation would write first.
TEST(Parms, APageTooSmallForTheRootIsRefusedBeforeAnyFileIsTouched) {
  Console console("16 1.5");
  Outcome run = console.run("x");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "file parms: page size must be at least 17\n");
  EXPECT_EQ(run.err, "");
  // Listing the whole directory catches a stray file of any name, where checks for the three
  // database files would see only those.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(console.dir().path()))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"parms"});
}

}  // namespace
}  // namespace ftindex::testing
