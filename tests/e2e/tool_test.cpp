// ftindex-tool end to end: its conventions, check on databases the console built and on damaged
// copies of them, and rebuild against the console's own files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "btree/page.h"
#include "e2e/harness.h"
#include "util/file.h"
#include "util/le.h"
#include "support/findwords.h"
#include "support/realdocs.h"
#include "util/dirlock.h"

namespace ftindex::testing {
namespace {

// The console's directory after it inserted `docs` in order, as files doc0, doc1, ...
void insertWithConsole(Console& console, const std::vector<std::string>& docs) {
  // Writes each text as a file and feeds the console one "i docN" line per document, then "x" to
  // end it. Document i gets the name doc<i>, so a test can tell from the position in `docs` which
  // file a name in an answer stands for. ASSERT_EQ needs a function returning void, which is why
  // this helper hands nothing back.
  std::string script;
  for (size_t i = 0; i < docs.size(); ++i) {
    console.write("doc" + std::to_string(i), docs[i]);
    script += "i doc" + std::to_string(i) + "\n";
  }
  ASSERT_EQ(console.run(script + "x\n").status, 0);
}

// Splits at newlines without the terminators. A closing newline adds no empty last line, while an
// empty line in the middle is kept: "a\n\nb" gives "a", "" and "b", and empty text gives an empty
// vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    // Without this, `end + 1` would wrap from npos to 0 and the loop would start over for ever.
    // With it, `start` passes the end of the text and the loop stops.
    if (end == std::string::npos) end = text.size();
    result.push_back(text.substr(start, end - start));
  }
  return result;
}

// Names directly inside `dir`, hidden files included and subdirectories not entered, so that a
// comparison shows what a command created or left behind.
std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // directory_iterator gives no fixed order, and the tests compare the result with a whole vector.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ToolUsage, HelpForTheToolAndEachCommand) {
  Console console;
  Outcome help = console.tool({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
  // tests below use the same idiom.
  EXPECT_EQ(help.out.rfind("Usage: ftindex-tool [-C DIR] [--wait SECONDS] COMMAND [ARGS]\n", 0), 0u);
  for (const char* command : {"add", "remove", "check", "rebuild", "stats"}) {
    // The newline, the two spaces and the space after the name tie the match to an entry of the
    // command list; the word turning up inside a description does not count.
    EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    Outcome byHelp = console.tool({"help", command});
    Outcome byOption = console.tool({command, "--help"});
    EXPECT_EQ(byHelp.status, 0);
    EXPECT_EQ(byOption.status, 0);
    EXPECT_EQ(byHelp.out, byOption.out);
    EXPECT_EQ(byHelp.out.rfind(std::string("Usage: ftindex-tool [-C DIR] ") + command, 0), 0u) << byHelp.out;
  }
  EXPECT_EQ(console.tool({"help"}).out, help.out);
  Outcome version = console.tool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("ftindex-tool ", 0), 0u);
}

// The database is opened before a command reads its arguments, so mistakes are shown on a
// usable one.
TEST(ToolUsage, MistakesExitWithTwoAndAMessageOnTheErrorStream) {
  Console console;
  insertWithConsole(console, {"cat"});
  // The empty list runs the tool with no command at all. "-C" and "add --parms" each end before
  // the value they need, "add" names no path, and stats and rebuild are given an operand they
  // refuse.
  const std::vector<std::vector<std::string>> mistakes = {
      {}, {"nosuch"}, {"--nosuch"}, {"-C"}, {"help", "nosuch"}, {"check", "--nosuch"}, {"stats", "extra"},
      {"rebuild", "extra"}, {"add"}, {"add", "--parms"}};
  for (const auto& args : mistakes) {
    Outcome run = console.tool(args);
    std::string shown = ::testing::PrintToString(args);
    EXPECT_EQ(run.status, 2) << shown;
    EXPECT_EQ(run.out, "") << shown;
    // Only the program's name is required here, without the colon, so that "ftindex-tool: " and a
    // form with the command in it, such as "ftindex-tool rebuild: ", both pass.
    EXPECT_EQ(run.err.rfind("ftindex-tool", 0), 0u) << shown << run.err;
    EXPECT_NE(run.err.find("Try 'ftindex-tool "), std::string::npos) << shown << run.err;
  }
}

// Options as getopt_long reads them, in any of their forms, and a mistake in them said before the
// directory is even looked at.
TEST(ToolUsage, OptionsInEveryFormAndMistakesBeforeAnythingIsOpened) {
  Console console("64 1.5\n");
  insertWithConsole(console, {"owls hunt mice at night", "the fox hunts rabbits at dawn"});
  const std::string dir = console.dir().path();
  // The tool runs from a directory other than the database's, so -C alone leads it to the index.
  Console elsewhere;
  const Outcome expected = elsewhere.tool({"-C", dir, "dot", "--max-pages", "2"});
  // The loop below only compares outcomes with this one. If this run failed, other forms failing
  // in the same way would pass unnoticed.
  ASSERT_EQ(expected.status, 0) << expected.err;
  // The value joined to the short option, the value after "=", and a "--" that ends the global
  // options before the command name. The last form also shows that the command's own options are
  // still read after that "--".
  const std::vector<std::vector<std::string>> forms = {
      {"-C" + dir, "dot", "--max-pages=2"},
      {"-C", dir, "dot", "--max-pages=2"},
      {"-C", dir, "--", "dot", "--max-pages", "2"},
  };
  for (const std::vector<std::string>& args : forms)
    EXPECT_EQ(elsewhere.tool(args), expected) << ::testing::PrintToString(args);
  EXPECT_EQ(console.tool({"query", "--", "hunts"}).out, console.tool({"query", "hunts"}).out);
  EXPECT_EQ(console.tool({"-V"}), console.tool({"--version"}));

  // An unknown long option, a value given to a flag that takes none, and an unknown short option.
  for (const char* option : {"--nosuch", "--deep=yes", "-q"}) {
    const Outcome run = elsewhere.tool({"-C", "/nonexistent", "check", option});
    EXPECT_EQ(run.status, 2) << option;
    EXPECT_NE(run.err.find("option '"), std::string::npos) << run.err;
    // The directory does not exist, so a message naming it would mean that the tool tried to open
    // the database before it had finished with the options.
    EXPECT_EQ(run.err.find("/nonexistent"), std::string::npos) << run.err;
  }
}

// This has no newline at its end because the tool continues the same line with "; " and advice
// that depends on what the directory holds.
const std::string kParmsHolds =
    "ftindex-tool: parms holds \"PAGESIZE GROWTHFACTOR\", the page size of the tree and the growth factor of posting "
    "blocks";

// Every message about a database names its directory, as -C gave it, or the one it resolves to;
// after "file parms not found" a line says what parms holds and how to make it.
TEST(ToolUsage, MessagesAboutADatabaseNameItsDirectory) {
  // Three directories, each unusable in its own way: "empty" has no database file, "lost" has a
  // TEXTFILE but no parms, and "bad" has a parms with one number instead of two. The names given
  // to -C are relative, and the messages must repeat them unchanged.
  Console elsewhere;
  for (const char* dir : {"empty", "lost", "bad"}) std::filesystem::create_directory(elsewhere.dir().file(dir));
  // A file that is no part of a database must not alter the advice: the tool still offers to make
  // a new database here. For "lost" it asks for the old parms instead, because a TEXTFILE is
  // already there.
  elsewhere.write("empty/.keep", "");
  elsewhere.write("lost/TEXTFILE", "");
  elsewhere.write("bad/parms", "256\n");
  const std::string noDatabase =
      "; to make a new database there: ftindex-tool -C empty add [--parms \"256 1.5\"] PATH...\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-C", "/nonexistent", "stats"},
       "ftindex-tool: /nonexistent: file parms not found\n"
       "ftindex-tool: the directory /nonexistent does not exist; to make it with a new database: "
       "ftindex-tool -C /nonexistent add PATH...\n"},
      {{"-C", "empty", "check"}, "ftindex-tool: empty: file parms not found\n" + kParmsHolds + noDatabase},
      {{"-C", "empty", "query", "owls"}, "ftindex-tool: empty: file parms not found\n" + kParmsHolds + noDatabase},
      {{"-C", "lost", "rebuild"},
       "ftindex-tool: lost: file parms not found\n" + kParmsHolds +
           "; its files need the ones they were made with, such as: echo '256 1.5' > lost/parms\n"},
      {{"-C", "bad", "stats"}, "ftindex-tool: bad: file parms: expected a page size and a growth factor\n"},
      {{"-C", "bad", "remove", "x"}, "ftindex-tool: bad: file parms: expected a page size and a growth factor\n"},
      {{"-C", "/nonexistent/db", "add", "x"},
       "ftindex-tool: cannot create directory /nonexistent/db: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    const Outcome run = elsewhere.tool(c.args);
    EXPECT_EQ(run.err, c.err) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.out, "") << ::testing::PrintToString(c.args);
  }
  // Neither check nor query may leave anything behind in a directory where it found no database.
  EXPECT_EQ(entries(elsewhere.dir().file("empty")), std::vector<std::string>{".keep"});
}

TEST(ToolUsage, AnUnusableDatabaseExitsWithTwoAndCreatesNothing) {
  Console noParms("");
  const std::string dir = io::directoryName(noParms.dir().path());
  Outcome run = noParms.tool({"check"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "ftindex-tool: " + dir + ": file parms not found\n" + kParmsHolds +
                         "; to make a new database there: ftindex-tool add [--parms \"256 1.5\"] PATH...\n");

  const std::pair<const char*, const char*> outOfBounds[] = {
      {"2147483647 1.5", ": file parms: page size must be at most 1048576\n"},
      {"16 1.5", ": file parms: page size must be at least 17\n"},
      {"256 inf", ": file parms: growth factor inf violates gf<=1000\n"},
  };
  for (const auto& [parms, message] : outOfBounds) {
    Console bounded(parms);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"check"}, {"rebuild"}, {"add", "parms"}}) {
      run = bounded.tool(args);
      EXPECT_EQ(run.status, 2) << parms << " " << args[0];
      EXPECT_EQ(run.err, "ftindex-tool: " + io::directoryName(bounded.dir().path()) + message) << args[0];
    }
    EXPECT_EQ(entries(bounded.dir().path()), std::vector<std::string>{"parms"}) << parms;
  }

  Console noFiles;
  for (const char* command : {"check", "stats"}) {
    run = noFiles.tool({command});
    EXPECT_EQ(run.status, 2) << command;
    EXPECT_EQ(run.err.rfind("ftindex-tool: " + io::directoryName(noFiles.dir().path()) + ": cannot open ", 0), 0u)
        << run.err;
  }
  EXPECT_EQ(noFiles.tool({"rebuild"}).status, 2);
  EXPECT_EQ(entries(noFiles.dir().path()), std::vector<std::string>{"parms"});
}

// A database of some real documents built by the console, and a way to damage its files.
class ToolCheck : public ::testing::Test {
 protected:
  // The texts come from the machine the test runs on. It asks for 40 and accepts 20 or more; a
  // failed ASSERT in SetUp keeps the test body from running.
  void SetUp() override {
    docs_ = realDocuments(40);
    ASSERT_GE(docs_.size(), 20u) << "too few documentation files on this machine";
    insertWithConsole(console_, docs_);
  }

  // The result of File::open is dereferenced at once, so `name` must be a file that the console
  // has already made.
  io::File open(const char* name) {
    return std::move(*io::File::open(console_.dir().file(name), io::File::Mode::Update));
  }

  // Decodes page `p` from the file as it is now. Pages are numbered from 1, so page 3 starts at
  // byte (3 - 1) * 256 = 512. The file is read again on each call, so damage written earlier in a
  // test is seen.
  PageHdr page(PAGENO p) {
    std::string tree = console_.file("B-TREE_FILE");
    PageHdr page;
    EXPECT_TRUE(decodePage(reinterpret_cast<const unsigned char*>(tree.data()) + (p - 1) * kPage, kPage, page));
    return page;
  }

  // Walks from the root, page 1, down the first child of each page until it reaches a leaf. When
  // the root is itself a leaf the loop body never runs and the answer is 1.
  PAGENO firstLeaf() {
    PAGENO p = 1;
    for (PageHdr pg = page(1); pg.isNonLeaf(); pg = page(p)) p = pg.KeyList[0].PgNum;
    return p;
  }

  // Overwrites four bytes in place, in the encoding that word() reads back. `offset` counts from
  // the start of the file, not of a page or a block.
  void writeWord(const char* name, int64_t offset, int32_t value) {
    unsigned char b[4];
    io::put32(b, value);
    open(name).writeAt(offset, b, 4);
  }

  // The value is signed, so the -1 that marks an empty free list comes back as -1. The string from
  // file() lives until get32 has returned, which keeps the pointer valid.
  int32_t word(const char* name, int64_t offset) {
    return io::get32(reinterpret_cast<const unsigned char*>(console_.file(name).data()) + offset);
  }

  // Runs check; it must find problems, name `fault` in one of its lines and end with the summary.
  void expectFault(const std::string& fault) {
    // Each call runs check afresh, so a test can call this several times to look for different
    // parts of one report.
    Outcome run = console_.tool({"check"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.out.find(fault), std::string::npos) << run.out;
    std::vector<std::string> out = lines(run.out);
    // At least one line for a problem and one for the summary. This also guards the call of back()
    // below, which is undefined on an empty vector.
    ASSERT_GE(out.size(), 2u);
    EXPECT_NE(out.back().find(" found: "), std::string::npos) << out.back();
  }

  // Must equal the page size in the parms that a Console gets by default, because page() and the
  // offsets in the tests are worked out from it.
  static constexpr int kPage = 256;
  Console console_;
  std::vector<std::string> docs_;
};

TEST_F(ToolCheck, PassesOnWhatTheConsoleBuiltAndChangesNothing) {
  const std::string tree = console_.file("B-TREE_FILE");
  for (const char* mode : {"", "--deep"}) {
    std::vector<std::string> args{"check"};
    // The plain run has to leave the argument out: an empty string would reach the tool as an
    // operand.
    if (*mode) args.push_back(mode);
    Outcome run = console_.tool(args);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("no problems: ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(" " + std::to_string(docs_.size()) + " documents\n"), std::string::npos) << run.out;
  }
  // check only reads, so the tree must be byte for byte what it was before both runs.
  EXPECT_EQ(console_.file("B-TREE_FILE"), tree);

  Console elsewhere;
  Outcome run = elsewhere.tool({"-C", console_.dir().path(), "check"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
}

// Two words of one key value: removed, the document that spelled the key first gives way, in a
// plain rebuild, to the next; the deep check passes either history, and still names a spelling
// that no document has.
TEST(ToolCheckSpelling, AKeySpelledAsTheNextDocumentByARebuildAfterARemovalIsNoProblem) {
  Console console;
  console.write("a", "stabrista\n");
  console.write("b", "stabriso\n");
  ASSERT_EQ(console.tool({"add", "a", "b"}).status, 0);
  ASSERT_EQ(console.tool({"remove", "a"}).status, 0);
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);  // spelled as a, which came first
  ASSERT_EQ(console.tool({"rebuild"}).status, 0);
  const Outcome checked = console.tool({"check", "--deep"});  // spelled as b, the first left
  EXPECT_EQ(checked.status, 0) << checked.out;
  std::string tree = console.file("B-TREE_FILE");
  const size_t at = tree.find("stabriso");
  ASSERT_NE(at, std::string::npos);
  tree[at + 7] = 'x';  // "stabrisx": of the key's value, but no document's
  console.write("B-TREE_FILE", tree);
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 1);
}

TEST_F(ToolCheck, NamesAFlippedKeyByte) {
  PAGENO leaf = firstLeaf();
  // In a page, the header is followed by a 4-byte child pointer and then by the first letter of
  // the first key. For leaf 3 that letter is at 512 + PAGEHEADERSIZE + 4.
  int64_t firstKeyByte = (leaf - 1) * kPage + PAGEHEADERSIZE + 4;
  std::string key = page(leaf).KeyList[0].StoredKey;
  // Flipping bit 0x20 turns a lower-case ASCII letter into its capital, 'a' (0x61) into 'A'
  // (0x41), which no stored key may hold. The same flip on the copy in `key` gives the text that
  // the message must quote.
  open("B-TREE_FILE").writeAt(firstKeyByte, std::string(1, key[0] ^ 0x20).data(), 1);
  key[0] ^= 0x20;
  expectFault("page " + std::to_string(leaf) + ": key \"" + key + "\" is not a word of lower-case letters");
}

TEST_F(ToolCheck, NamesAChildPointerOutOfRange) {
  // In a root that is a leaf, the word overwritten next would not be a child pointer in use, and
  // the fault would not be the one meant here.
  ASSERT_TRUE(page(1).isNonLeaf());
  writeWord("B-TREE_FILE", PAGEHEADERSIZE, 9999);  // the root's first child
  expectFault("page 1: child pointer 9999 is out of range");
}

TEST_F(ToolCheck, NamesATruncatedFile) {
  // The size was a multiple of 256, so taking off 100 bytes always leaves a remainder of 156: 1024
  // becomes 924, which is 3 * 256 + 156.
  open("B-TREE_FILE").truncate(static_cast<int64_t>(console_.file("B-TREE_FILE").size()) - 100);
  expectFault("B-TREE_FILE: ");
  expectFault(" is not a whole number of 256-byte pages");
}

TEST_F(ToolCheck, NamesAFreeChainThatLoops) {
  // POSTINGSFILE starts with a table of 4-byte heads, one for each class of block size, where -1
  // means that no block of that class is free. The search takes the first class with a free block,
  // and its bound stops it from running on through the file.
  int cls = 0;
  while (word("POSTINGSFILE", 4 * cls) == -1) ASSERT_LT(++cls, 100) << "no free block";
  int32_t head = word("POSTINGSFILE", 4 * cls);
  // The first word of a free block is the offset of the next one. Pointing the head at itself
  // makes a chain that never reaches -1.
  writeWord("POSTINGSFILE", head, head);
  expectFault("free list of class " + std::to_string(cls) + ": block " + std::to_string(head));
  expectFault("the chain loops");
}

TEST_F(ToolCheck, NamesAPostingThatPointsInsideADocument) {
  POSTINGSPTR block = page(firstLeaf()).KeyList[0].Posting;
  // The first posting lies 4 bytes into the block and holds a document's offset in TEXTFILE.
  // Adding 10 moves it off the document's start, so 0 would become 10.
  writeWord("POSTINGSFILE", block + 4, word("POSTINGSFILE", block + 4) + 10);
  expectFault("is not the start of a document in TEXTFILE");
}

// Rebuild over a few hundred real documents gives the console's files byte for byte.
TEST(ToolRebuild, GivesTheConsolesFilesForRealDocuments) {
  std::vector<std::string> docs = realDocuments(300);
  ASSERT_GE(docs.size(), 100u) << "too few documentation files on this machine";
  Console console;
  insertWithConsole(console, docs);
  // Copies taken before the rebuild, as it replaces the index files in the same directory.
  const std::string tree = console.file("B-TREE_FILE");
  const std::string postings = console.file("POSTINGSFILE");
  const std::string text = console.file("TEXTFILE");

  Outcome run = console.tool({"rebuild"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "rebuilt the index of " + std::to_string(docs.size()) + " documents (" +
                         std::to_string(text.size()) + " bytes of TEXTFILE)\n");
  EXPECT_EQ(run.err, "");  // no progress when the error stream is not a terminal
  // EXPECT_TRUE on the comparison keeps a mismatch short, where EXPECT_EQ would print both binary
  // files.
  EXPECT_TRUE(console.file("B-TREE_FILE") == tree);
  EXPECT_TRUE(console.file("POSTINGSFILE") == postings);
  EXPECT_TRUE(console.file("TEXTFILE") == text);
  EXPECT_EQ(console.tool({"check"}).status, 0);

  // From the text alone.
  std::filesystem::remove(console.dir().file("B-TREE_FILE"));
  // With the tree and the postings both gone, the rebuild cannot have copied anything from the old
  // index.
  std::filesystem::remove(console.dir().file("POSTINGSFILE"));
  EXPECT_EQ(console.tool({"rebuild"}).status, 0);
  EXPECT_TRUE(console.file("B-TREE_FILE") == tree);
  EXPECT_TRUE(console.file("POSTINGSFILE") == postings);
  // parms, the four files, CHANGES and the DOCWORDS the rebuild leaves: no .rebuild or .new file
  // is left.
  EXPECT_TRUE(console.dir().exists("DOCWORDS"));
  EXPECT_TRUE(console.dir().exists("CHANGES"));
  // The documents count too, because insertWithConsole writes them into the database's directory:
  // 300 documents make 307 entries.
  EXPECT_EQ(entries(console.dir().path()).size(), docs.size() + 7);
}

// parms edited to another page size: check says so first, and a rebuild, in place or in a new
// directory given TEXTFILE, DOCNAMES and the new parms, gives the tree of that page size and
// keeps every name.
TEST(ToolRebuild, ChangesThePageSizeInPlaceOrIntoANewDirectory) {
  const std::vector<std::string> docs = realDocuments(20);
  Console console;
  insertWithConsole(console, docs);
  // The answer taken before any change is the reference for both rebuilds. It has to hold
  // something, or the comparisons below would prove nothing. --any lets either word find a
  // document, so real texts are likely to supply one.
  const std::string names = console.tool({"query", "license", "copyright", "--any"}).out;
  ASSERT_NE(names, "");

  // The copy gets the text, the names and its own parms, but no index files, so its rebuild starts
  // from nothing.
  Console copy("128 1.5\n");
  for (const char* file : {"TEXTFILE", "DOCNAMES"}) copy.write(file, console.file(file));

  // Only parms changes here; the tree on disk still has pages of 256 bytes, which is the mismatch
  // that check must report first.
  console.write("parms", "512 1.5\n");
  const Outcome mismatch = console.tool({"check"});
  EXPECT_EQ(mismatch.status, 1);
  EXPECT_EQ(lines(mismatch.out).front(),
            "B-TREE_FILE: its pages seem to be of 256 bytes, but parms gives a page size of 512");

  for (const Console* rebuilt : {&console, &copy}) {
    ASSERT_EQ(rebuilt->tool({"rebuild"}).status, 0);
    EXPECT_EQ(rebuilt->tool({"check", "--deep"}).status, 0);
    // Hits carry the documents' names. The copy's directory has no doc files, so its names can
    // only come from the DOCNAMES it was given.
    EXPECT_EQ(rebuilt->tool({"query", "license", "copyright", "--any"}).out, names);
  }
  EXPECT_NE(console.tool({"stats"}).out.find("page size:          512 bytes\n"), std::string::npos);
  EXPECT_EQ(copy.file("B-TREE_FILE").size() % 128, 0u);
}

TEST(ToolRebuild, NeverWritesTheText) {
  Console console;
  insertWithConsole(console, {"alpha beta", "gamma"});
  // For an ordinary user, mode 0444 makes opening the file for writing fail, so the rebuild
  // succeeds only if it opens TEXTFILE just for reading.
  ASSERT_EQ(::chmod(console.dir().file("TEXTFILE").c_str(), 0444), 0);
  EXPECT_EQ(console.tool({"rebuild"}).status, 0);
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);
}

// The issue's case: the first byte of TEXTFILE flipped. Check names the bytes before the next
// TAG as belonging to no document; rebuild skips exactly them, says so on standard error, exits
// 0 and indexes the 99 documents after them, which every word of theirs then finds. TEXTFILE is
// left as it is, so check goes on naming the stretch, and nothing else.
TEST(ToolRebuild, SkipsADamagedFirstByteAndIndexesEveryDocumentAfterIt) {
  // The letter after "voles" goes round the alphabet every 26 documents, so each such word is in
  // three or four documents, and the one to three s's of "owls" vary the lengths.
  std::vector<std::string> docs;
  for (int k = 0; k < 100; ++k)
    docs.push_back("Document " + std::to_string(k) + " about owls" + std::string(k % 3, 's') + " and voles" +
                   char('a' + k % 26) + ".\n");
  Console console;
  insertWithConsole(console, docs);
  std::string text = console.file("TEXTFILE");
  // Byte 0 was the TAG of the first document. Without it, the text up to the next TAG has no
  // start.
  text[0] = 'X';
  console.write("TEXTFILE", text);
  // One byte of TAG and then the text: "Document 0 about owls and volesa.\n" has 34 bytes, so the
  // second document's TAG is at offset 35.
  const std::string second = std::to_string(1 + docs[0].size());
  const std::string stretch = "TEXTFILE: byte 0 is not a TAG, so the text before offset " + second +
                              " belongs to no document";
  Outcome before = console.tool({"check"});
  EXPECT_EQ(before.status, 1);
  EXPECT_EQ(lines(before.out).front(), stretch) << before.out;

  Outcome rebuild = console.tool({"rebuild"});
  EXPECT_EQ(rebuild.status, 0) << rebuild.err;
  EXPECT_EQ(rebuild.err, "ftindex-tool rebuild: skipped " + second + " bytes before the first document of TEXTFILE\n");
  // The count of bytes leaves out the skipped stretch, that is the first document's text and its
  // one TAG byte.
  EXPECT_EQ(rebuild.out, "rebuilt the index of 99 documents (" + std::to_string(text.size() - docs[0].size() - 1) +
                             " bytes of TEXTFILE)\n");
  EXPECT_EQ(console.file("TEXTFILE"), text);
  // The damage remains in TEXTFILE, so check still ends with 1. Exactly two lines, the stretch and
  // the summary, show that the new index itself adds no problem.
  for (const char* deep : {"", "--deep"}) {
    Outcome after = console.tool(*deep ? std::vector<std::string>{"check", deep} : std::vector<std::string>{"check"});
    EXPECT_EQ(after.status, 1) << deep;
    const std::vector<std::string> said = lines(after.out);
    ASSERT_EQ(said.size(), 2u) << after.out;
    EXPECT_EQ(said[0], stretch);
    EXPECT_TRUE(said[1].starts_with("1 problem found: ") && said[1].ends_with(", 99 documents")) << said[1];
  }
  // Looks up the words through the index itself; `lost` counts the ones that were not found, and
  // `firstMiss` helps to explain a failure.
  WordsFound found = findEveryWord(console.dir().path());
  EXPECT_EQ(found.documents, 99);
  EXPECT_EQ(found.lost, 0) << found.firstMiss;
  Outcome run = console.run("S voles\nx\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(piecesAfter(run.out, "-------document #").size(), 0u);  // "voles" alone is in no document
  // 'b' belongs to the documents with k % 26 == 1. Document 0, the one skipped, had 'a', so none
  // of these four is missing.
  run = console.run("S volesb\nx\n");
  EXPECT_EQ(piecesAfter(run.out, "-------document #").size(), 4u);  // documents 1, 27, 53 and 79
}

// A TEXTFILE without any TAG holds no document: rebuild skips all of it, says so, and gives an
// empty index; check names the whole file as belonging to no document.
TEST(ToolRebuild, OfATextWithoutATagGivesAnEmptyIndex) {
  // A console that is started and left at once makes the files of an empty database, which serve
  // as the expected result of the rebuild.
  Console fresh;
  ASSERT_EQ(fresh.run("x\n").status, 0);
  Console console;
  insertWithConsole(console, {"alpha beta", "gamma delta"});
  std::string text = console.file("TEXTFILE");
  // 0x16 is the TAG byte. Replacing it with a newline keeps the length of the file, so the
  // messages can be checked against text.size().
  std::replace(text.begin(), text.end(), '\x16', '\n');
  console.write("TEXTFILE", text);
  Outcome rebuild = console.tool({"rebuild"});
  EXPECT_EQ(rebuild.status, 0) << rebuild.err;
  EXPECT_EQ(rebuild.err, "ftindex-tool rebuild: skipped " + std::to_string(text.size()) +
                             " bytes: TEXTFILE holds no TAG, so no document\n");
  EXPECT_EQ(rebuild.out, "rebuilt the index of 0 documents (0 bytes of TEXTFILE)\n");
  EXPECT_EQ(console.file("B-TREE_FILE"), fresh.file("B-TREE_FILE"));
  EXPECT_EQ(console.file("POSTINGSFILE"), fresh.file("POSTINGSFILE"));
  EXPECT_EQ(console.file("TEXTFILE"), text);
  Outcome check = console.tool({"check", "--deep"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(lines(check.out).front(), "TEXTFILE: byte 0 is not a TAG, so the text before offset " +
                                          std::to_string(text.size()) + " belongs to no document");
  // The stretch and the summary, and no complaint about the empty index.
  EXPECT_EQ(lines(check.out).size(), 2u) << check.out;
}

TEST(ToolStats, ReportsTheFiguresAsTextAndJson) {
  Console console;
  // Case is folded, so "Dog", "dog" and "DOG" are one key. With "cat", which is in both documents,
  // and "bird" that makes 3 keys in 2 documents.
  insertWithConsole(console, {"Dog dog DOG cat", "cat bird"});
  Outcome text = console.tool({"stats"});
  EXPECT_EQ(text.status, 0);
  // The newline after the figure is part of the match, so 30 would not pass for 3. The comma does
  // the same in the JSON below.
  EXPECT_NE(text.out.find("keys:               3\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("documents:          2\n"), std::string::npos) << text.out;
  Outcome json = console.tool({"stats", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out.front(), '{');
  EXPECT_NE(json.out.find("\"keys\": 3,"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"problems\": 0,"), std::string::npos) << json.out;
}

}  // namespace
}  // namespace ftindex::testing
