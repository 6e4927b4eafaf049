// Adding documents and looking words up, through the real console.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace ftindex::testing {
namespace {

// Encodes four bytes, lowest first, whatever the byte order of the machine running the test. The
// shift works on an unsigned copy so that a negative value keeps its two's complement pattern: -3
// becomes fd ff ff ff.
std::string le32(int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
  return s;
}

// The bytes of a leaf page 1 holding `entries` (key, posting offset), next leaf -3.
std::string leaf(const std::vector<std::pair<std::string, int32_t>>& entries, int pageSize = 256) {
  // An entry is the key's length, its bytes without a terminator, and the offset of its posting
  // block, so "cat" takes 4 + 3 + 4 = 11 bytes.
  std::string body;
  for (const auto& [key, posting] : entries) body += le32(key.size()) + key + le32(posting);
  // The fourth field is the number of bytes in use, counting the 17 before the entries (the letter
  // and four integers): 17 for an empty leaf, 39 for one that holds "cat" and "dog".
  std::string page = "L" + le32(1) + le32(-3) + le32(17 + body.size()) + le32(entries.size()) + body;
  // The rest of the page is filled with the character '0', not with NUL bytes. The entries must
  // fit in `pageSize`, as the subtraction is unsigned and would wrap.
  return page + std::string(pageSize - page.size(), '0');
}

// Read as integers these 400 bytes are all -1, which ends a free list, so this is the header while
// no block has been freed. The first posting block therefore lies at offset 400.
std::string header() { return std::string(400, '\xff'); }
// In a block in use the words are the number of postings and then the offset in TEXTFILE of each
// document. In a freed one the first word is the offset of the next free block, or -1.
std::string block(std::vector<int32_t> words) {
  std::string s;
  for (int32_t w : words) s += le32(w);
  return s;
}

std::string inserting(const std::string& name) { return "give input file name: \n*** Inserting " + name + "\n"; }
std::string searching(const std::string& word) { return "enter search-word: \n*** Searching for word " + word + " \n"; }

TEST(Documents, CommonWordsOnlyAddADocumentAndNoKey) {
  Console console;
  console.write("doc", "the and of");
  Outcome run = console.run("i doc x");
  // The comparison covers the whole output, so a message about the skipped words would fail it
  // too.
  EXPECT_EQ(run.out, freshRun(kMenu + inserting("doc") + kMenu));
  EXPECT_EQ(console.file("TEXTFILE"), "\x16the and of");
  EXPECT_EQ(console.file("B-TREE_FILE"), leaf({}));
  EXPECT_EQ(console.file("POSTINGSFILE"), header());
}

TEST(Documents, DistinctWordsEnterTheTreeInWordSetOrder) {
  Console console;
  console.write("doc", "Dog dog DOG cat");
  console.run("i doc x");
  // cat (bucket 12) is entered before dog (bucket 14), so it gets the first posting block.
  EXPECT_EQ(console.file("B-TREE_FILE"), leaf({{"cat", 400}, {"dog", 408}}));
  // Each list holds one posting, for the document at offset 0, although "dog" occurs three times
  // there in different cases: a document is counted once per word.
  EXPECT_EQ(console.file("POSTINGSFILE"), header() + block({1, 0}) + block({1, 0}));

  // The same file again: each list grows to two and moves to a class-1 block; the class-0 blocks
  // go onto their free list (cat's first, then dog's, so dog's is the head).
  console.run("i doc x");
  // The literal is split after \x16 because a hex escape takes in every hex digit that follows,
  // and the D of "Dog" is one.
  EXPECT_EQ(console.file("TEXTFILE"), "\x16" "Dog dog DOG cat\x16" "Dog dog DOG cat");
  // The two freed blocks of 8 bytes stay where they are, at 400 and 408, so the new ones begin at
  // 416. They take 12 bytes each, which puts dog's at 428.
  EXPECT_EQ(console.file("B-TREE_FILE"), leaf({{"cat", 416}, {"dog", 428}}));
  std::string postings = header();
  postings.replace(0, 4, le32(408));
  // A freed block has only its first word overwritten, so the old posting 0 remains behind the
  // link. The second document is posting 16: one tag byte and the 15 bytes of the first.
  EXPECT_EQ(console.file("POSTINGSFILE"),
            postings + block({-1, 0}) + block({400, 0}) + block({2, 0, 16}) + block({2, 0, 16}));
}

// Even an empty document takes up one byte, so the next one would have an offset of its own.
TEST(Documents, EmptyFileAppendsALoneTag) {
  Console console;
  console.write("empty", "");
  console.run("i empty x");
  EXPECT_EQ(console.file("TEXTFILE"), "\x16");
  EXPECT_EQ(console.file("B-TREE_FILE"), leaf({}));
}

TEST(Documents, SearchDialogue) {
  Console console;
  console.write("one", "The dog barked at the interest rate.\n");
  console.write("two", "A dog.\n");
  // The common-word test sees the word as typed, so "the" is turned away while "The" is searched
  // for. "interesting" is found though the text only has "interest", and "Cats" is reported in
  // lower case.
  Outcome run = console.run("i one i two s the s The s dog42 s DOG S dog s interesting s cats S Cats x");
  const std::string found = "Found the key!\n";
  EXPECT_EQ(run.out,
            freshRun(kMenu + inserting("one") + kMenu + inserting("two") + kMenu + searching("the") +
                     "\"the\" is a common word - no searching is done\n" + kMenu + searching("The") + found +
                     kMenu + searching("dog42") + "illegal word:|dog42|\n" + kMenu + searching("DOG") + found +
                     kMenu + searching("dog") + "-------document #1-----\nThe dog barked at the interest rate.\n" +
                     "-------document #2-----\nA dog.\n\n" + kMenu + searching("interesting") + found + kMenu +
                     searching("cats") + "key \"cats\": not found\n" + kMenu + searching("Cats") +
                     "key \"cats\": not found\n" + kMenu));
}

TEST(Documents, OverlongSearchWordIsWarnedAboutAndStillSearched) {
  Console console;
  std::string word(101, 'w');
  Outcome run = console.run("s " + word + " x");
  EXPECT_NE(run.out.find("ERROR in \"search\":  Length of key Exceeds Maximum Allowed\n and key May Be Truncated\n"
                         "key \"" + word + "\": not found\n"),
            std::string::npos);
}

// Only the overlong word is given up: a word before it and one after it must both end up as keys.
TEST(Documents, OverlongWordIsRefusedAndTheRestIsIndexed) {
  Console console;
  std::string run101(101, 'z');
  console.write("doc", "alpha " + run101 + " omega");
  Outcome run = console.run("i doc s alpha s omega P x");
  EXPECT_NE(run.out.find("ERROR: key is too long-operation aborted\noffending key:\"" + run101 + "\"\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("\n*** Scanning... \nalpha:1\nomega:1\n"), std::string::npos);
}

// Each name would do harm in its own way: opening a fifo without a writer blocks, /dev/zero has no
// end, and TEXTFILE would grow while being read as its own input.
TEST(Documents, WhatIsNotARegularFileIsRefused) {
  Console console;
  ASSERT_EQ(::mkdir(console.dir().file("subdir").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(console.dir().file("fifo").c_str(), 0644), 0);
  console.run("x");  // create the database first
  // A hard link has another name but the same inode, so comparing names would not recognise
  // TEXTFILE here.
  ASSERT_EQ(::link(console.dir().file("TEXTFILE").c_str(), console.dir().file("alias").c_str()), 0);
  for (const char* name : {"subdir", "fifo", "/dev/zero", "TEXTFILE", "alias"}) {
    Outcome run = console.run(std::string("i ") + name + " x");
    EXPECT_NE(run.out.find(std::string("Error: Cannot Open Input Word File: ") + name + "\n"), std::string::npos)
        << name;
    EXPECT_EQ(console.file("TEXTFILE"), "") << name;
  }
}

// A file whose size reads 0 on a file system that does not report sizes would go in as an empty
// document, whatever it holds: it is refused as the other files that can't be documents are.
TEST(Documents, AFileWhoseFileSystemDoesNotReportItsSizeIsRefused) {
  Console console;
  console.run("x");  // create the database first
  const Outcome run = console.run("i /proc/self/status x");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kMenu + inserting("/proc/self/status") +
                         "Error: /proc/self/status is on proc, a file system that does not report file sizes - not "
                         "inserted\n" + kMenu + "\n*** Exiting .........\n");
  EXPECT_EQ(console.file("TEXTFILE"), "");
}

// Stored, a file that holds the byte 0x16 would be read back as several documents: it is refused before anything is written, with its
// name as typed, and the run goes on. Short files are read, long ones mapped: both are refused,
// wherever the byte lies; so is POSTINGSFILE, whose numbers hold it.
TEST(Documents, AFileHoldingTheTagByteIsRefusedAndChangesNothing) {
  Console console;
  // Sizes matter here: with its tag this document takes 12 bytes and the next one 10, which puts
  // the third at offset 22.
  console.write("kept", "alpha beta\n");
  console.write("second", "gamma de\n");
  console.write("third", "alpha epsilon\n");  // document 22, 0x16: in alpha's posting list
  ASSERT_EQ(console.run("i kept i second i third x").status, 0);
  std::string longFile(200000, 'w');
  // The spaces keep the words to 50 letters or fewer, so none of them is refused for its length.
  for (size_t k = 50; k < longFile.size(); k += 50) longFile[k] = ' ';
  ASSERT_EQ(::mkdir(console.dir().file("sub").c_str(), 0755), 0);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"t", "zeta\x16" "eta theta\n"},     // the example
      {"sub/first", "\x16starts with it"},
      {"last", "ends with it\x16"},
      {"only", "\x16"},
      {"long-start", "\x16" + longFile},
      {"long-middle", longFile.substr(0, 100000) + "\x16" + longFile.substr(100000)},
      {"long-end", longFile + "\x16"},
  };
  for (const auto& [name, bytes] : files) console.write(name, bytes);
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  // The same file by another path: the message must repeat the name as typed, not a tidied one.
  names.push_back("./t");
  names.push_back("POSTINGSFILE");
  // Makes sure that the setup worked, as without the byte in it POSTINGSFILE would be no case for
  // this test.
  ASSERT_NE(console.file("POSTINGSFILE").find('\x16'), std::string::npos);

  const std::string before[] = {console.file("TEXTFILE"), console.file("B-TREE_FILE"), console.file("POSTINGSFILE")};
  std::string script, expected;
  for (const std::string& name : names) {
    script += "i " + name + "\n";
    expected += kMenu + inserting(name) + "Error: " + name +
                " contains the byte 0x16 that separates documents - not inserted\n";
  }
  // "eta" follows the tag byte in the file t, so it would be a key had any part of that file been
  // indexed. "alpha" shows that the earlier documents can still be found.
  const Outcome run = console.run(script + "S eta\ns alpha\nx\n");
  EXPECT_EQ(run.out, expected + kMenu + searching("eta") + "key \"eta\": not found\n" + kMenu + searching("alpha") +
                         "Found the key!\n" + kMenu + "\n*** Exiting .........\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(console.file("TEXTFILE"), before[0]);
  EXPECT_EQ(console.file("B-TREE_FILE"), before[1]);
  EXPECT_EQ(console.file("POSTINGSFILE"), before[2]);
  for (const auto& [name, bytes] : files) EXPECT_EQ(console.file(name), bytes) << name;
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);
}

TEST(Documents, ReadOnlyTextFileIndexesNothing) {
  Console console;
  console.write("doc", "words");
  console.run("x");
  ASSERT_EQ(::chmod(console.dir().file("TEXTFILE").c_str(), 0444), 0);
  console.runAsOrdinaryUser();  // root may write any file
  std::string before = console.file("B-TREE_FILE");
  Outcome run = console.run("i doc s words x");
  // Position 0 makes these the first lines printed, ahead of the menu.
  EXPECT_EQ(run.out.find("Creating text file...\nNo write access on TEXTFILE - opening for read only\n"), 0u);
  EXPECT_NE(run.out.find("Error: TEXTFILE is open read-only - doc not inserted\n"), std::string::npos);
  // The index must not take the word either, or its posting would point to a document that
  // TEXTFILE doesn't hold.
  EXPECT_NE(run.out.find("key \"words\": not found\n"), std::string::npos);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(console.file("TEXTFILE"), "");
  EXPECT_EQ(console.file("B-TREE_FILE"), before);
}

TEST(Documents, StateCarriesOverSeveralRuns) {
  Console console("64 2");
  const char* docs[] = {"apple banana", "cherry apple", "damson elder fig", "banana grape"};
  for (int i = 0; i < 4; ++i) {
    console.write("d" + std::to_string(i), docs[i]);
    // Each document goes in by a run of its own, so every insertion has to build on what the run
    // before left in the files.
    EXPECT_EQ(console.run("i d" + std::to_string(i) + " x").status, 0);
  }
  Outcome run = console.run("P x");
  EXPECT_NE(run.out.find("\n*** Scanning... \napple:2\nbanana:2\ncherry:1\ndamson:1\nelder:1\nfig:1\ngrape:1\n"),
            std::string::npos);
  run = console.run("S grape x");
  // The number counts the documents found, not those stored: this is the fourth document inserted
  // but the only one with "grape".
  EXPECT_NE(run.out.find("-------document #1-----\nbanana grape\n"), std::string::npos);
}

}  // namespace
}  // namespace ftindex::testing

namespace ftindex::testing {
namespace {

// A program that changed the database and ended as it should leaves no journal behind: one left
// would be read by the next writer as a change to look at.
TEST(Documents, NoCommandThatEndsLeavesAJournal) {
  Console console;
  console.write("a.txt", "hello world");
  // The order matters: remove needs the document that the first add puts at offset 0.
  const std::vector<std::vector<std::string>> commands = {
      {"add", console.dir().file("a.txt")}, {"add", "--update", console.dir().file("a.txt")},
      {"remove", "--offset", "0"},         {"rebuild"},
      {"rebuild", "--compact"}};
  for (const auto& command : commands) {
    // The status is checked as well because a command that failed early could leave no journal
    // simply by having changed nothing.
    EXPECT_EQ(console.tool(command).status, 0) << command[0];
    EXPECT_FALSE(console.dir().exists("JOURNAL")) << command[0];
  }
  ASSERT_EQ(console.run("i a.txt\nx\n").status, 0);
  EXPECT_FALSE(console.dir().exists("JOURNAL"));
}

}  // namespace
}  // namespace ftindex::testing
