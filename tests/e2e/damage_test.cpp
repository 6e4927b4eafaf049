// Damaged databases: whatever the damage to the three files, the console ends with status 0, or
// with one of its defined fatal messages and status 255 (-1) or 254 (-2), and never with a signal.
#include <gtest/gtest.h>

#include <functional>

#include "e2e/harness.h"
#include "util/le.h"
#include "support/pages.h"

namespace ftindex::testing {
namespace {

// A small database is built once by the console itself, and each run then works on a copy of its
// bytes with one piece of damage done to it. The damaged copy goes into a new directory, a fixed
// script of commands runs over it, and the ending is matched against the normal exit or a known
// fatal message. A table pins the status for chosen damages, and sweeps flip single bytes over
// whole regions. Between them, hand-made one-page trees pin the exact output of each command. The
// page size must agree between parms, the offsets computed here and the page images.
constexpr int kPageSize = 64;

// The whole content of the three files. Copying the struct copies the bytes, so damage to a copy
// leaves the built database as it was.
struct Files {
  std::string btree, postings, text;
};

// Made-up words from a fixed seed, so that every run damages the same database.
std::vector<std::string> vocabulary() {
  static const char* syllables[] = {"ka", "lo", "mi", "nu", "pe", "ra", "so", "ti", "vu", "ze", "bri", "sta"};
  std::vector<std::string> words;
  // The state is unsigned, so the multiplication below wraps in a defined way and gives the same
  // words on every platform.
  uint32_t state = 7;
  while (words.size() < 120) {
    std::string word;
    // Lengths cycle through two, three and four syllables, so that keys of different sizes share
    // the small pages. Repeated words are not filtered out.
    for (int n = 2 + words.size() % 3; n > 0; --n) {
      state = state * 1103515245 + 12345;
      // The upper bits are used because the low bits of such a generator repeat after short
      // periods.
      word += syllables[(state >> 16) % 12];
    }
    words.push_back(word);
  }
  return words;
}

std::string documentText(int k) {
  static const std::vector<std::string> words = vocabulary();
  std::string text;
  // The steps of 7 and 13 make documents overlap: word 7 opens document 1 and comes back in
  // document 7 at w = 6, as (49 + 78) % 120 = 7. Within one document the twelve words have
  // different indices, since 13 and 120 share no factor.
  for (int w = 0; w < 12; ++w) text += words[(k * 7 + w * 13) % words.size()] + (w % 5 == 4 ? ".\n" : " ");
  return text;
}

constexpr int kDocuments = 20;

// A database the console built from kDocuments documents: a tree of several levels, lists that
// moved between size classes, and free blocks on several chains.
const Files& builtDatabase() {
  // Built on first use and kept for the rest of the process, so that hundreds of runs do not each
  // pay for twenty insertions.
  static const Files files = [] {
    Console console(std::to_string(kPageSize) + " 1.5\n");
    std::string script;
    for (int k = 0; k < kDocuments; ++k) {
      console.write("doc" + std::to_string(k), documentText(k));
      script += "i doc" + std::to_string(k) + "\n";
    }
    // This has to be an EXPECT, since an ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(console.run(script + "x\n").status, 0);
    return Files{console.file("B-TREE_FILE"), console.file("POSTINGSFILE"), console.file("TEXTFILE")};
  }();
  return files;
}

// Reads and writes the 32-bit words of a file's bytes.
int32_t word(const std::string& bytes, size_t at) { return io::get32(reinterpret_cast<const unsigned char*>(&bytes[at])); }
// The index is not checked, so the caller must leave four bytes from `at` to the end of the
// string.
void setWord(std::string& bytes, size_t at, int32_t v) { io::put32(reinterpret_cast<unsigned char*>(&bytes[at]), v); }
// Pages count from 1, so page 1 starts at byte 0 and page 3 at byte 128.
size_t page(int p) { return (p - 1) * kPageSize; }

// Every command over the damaged database: the walks, page dumps, searches of words all over the
// tree, then an insertion and the walks again.
std::string everyCommand() {
  std::string script = "P\nT\np 1\np 2\np 3\n";
  // Seven documents give their first words, at indices 0, 21, 42, 63, 84, 105 and 6 of the
  // vocabulary.
  for (int k = 0; k < kDocuments; k += 3) {
    std::string text = documentText(k);
    // The first word is always followed by a blank, so the search for one cannot fail.
    script += "S " + text.substr(0, text.find(' ')) + "\n";
  }
  // The file extra is written by runDamaged. Its words include kalo and zeze, so these searches
  // follow an insertion of the same words.
  return script + "i extra\nS kalo\nS zeze\nP\nT\nx\n";
}

// Whether `out` ends with a message that begins with `head` and ends with `tail`, with no line
// break between them except in the `anyChars` characters right after `head`.
bool endsWithMessage(const std::string& out, const std::string& head, const std::string& tail, size_t anyChars = 0) {
  // The last occurrence counts, because the same text may also stand earlier in the output.
  size_t at = out.rfind(head);
  if (at == std::string::npos || !out.ends_with(tail)) return false;
  size_t from = at + head.size() + anyChars, to = out.size() - tail.size();
  // The first test rejects a head and a tail that overlap. Without a line break, find gives npos,
  // which is larger than any position; a break that belongs to the tail is found at `to` or later.
  // For "corrupted Page 5\n" the break is exactly at `to`, so the message matches.
  return from <= to && out.find('\n', from) >= to;
}

// The messages with which the console ends a run early.
bool endsWithFatalMessage(const std::string& out) {
  // The type byte is printed as it is and may itself be a line break, so one character after that
  // head is exempt. Any of the four endings will do here; the status is compared elsewhere.
  return endsWithMessage(out, "FetchPage: corrupted Page ", "\n") ||
         endsWithMessage(out, "POSTINGSFILE: damaged - ", "\n") ||
         endsWithMessage(out, ": Illegal PageType:", " - aborting\n", 1) ||  // the type byte itself
         endsWithMessage(out, "FlushPage: page ", " bytes\nexecution aborted\n");
}

struct Damage {
  const char* name;
  // Edits the copy in place, and may resize it.
  std::function<void(Files&)> apply;
  int status;  // how the run ends: 0, 255 or 254
};

// Runs every command over the built database with `damage` done to it.
Outcome runDamaged(const std::function<void(Files&)>& damage) {
  // This is a copy, although builtDatabase returns a reference; without it one damage would carry
  // over into the next run.
  Files files = builtDatabase();
  damage(files);
  Console console(std::to_string(kPageSize) + " 1.5\n");
  console.write("B-TREE_FILE", files.btree);
  console.write("POSTINGSFILE", files.postings);
  console.write("TEXTFILE", files.text);
  console.write("extra", "zeze kalo brand new words\n");
  return console.run(everyCommand());
}

// The run ended as the console ends runs: normally, or with a fatal message and its status.
::testing::AssertionResult endedInOrder(const Outcome& run) {
  // The status and the text must agree: status 0 without the exit line fails, and so does 255
  // without a fatal message.
  if (run.status == 0 && run.out.ends_with("\n*** Exiting .........\n")) return ::testing::AssertionSuccess();
  if ((run.status == 255 || run.status == 254) && endsWithFatalMessage(run.out))
    return ::testing::AssertionSuccess();
  // Subtracting the smaller of the size and 300 keeps the start from going below zero when the
  // output is short.
  return ::testing::AssertionFailure() << "status " << run.status << ", output ending\n"
                                       << run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 300));
}

// The posting offset of the first entry of leaf page `p`.
size_t firstPosting(const Files& f, int p) { return word(f.btree, page(p) + 17) + page(p) + 21; }

// The first leaf page after the root.
int firstLeaf(const Files& f) {
  // Starts at page 2, since the root is page 1; a tree of a single page falls through to the root.
  for (int p = 2; page(p) < f.btree.size(); ++p)
    if (f.btree[page(p)] == 'L') return p;
  return 1;
}

// The block of the list of the first key of that leaf.
size_t firstList(const Files& f) { return word(f.btree, firstPosting(f, firstLeaf(f))); }

// Offsets are counted from the start of a page. In the root, the page number is at 1, the bytes
// used at 5, the key count at 9, the final child at 13, the first child at 17, and the first key's
// length and text at 21 and 25. A leaf has its next page at 5, its key count at 13 and its first
// key's length at 17, with the posting offset right behind the key: for a key of four letters on
// page 2 that is 64 + 21 + 4 = 89.
const Damage kDamages[] = {
    {"TreeFileEmpty", [](Files& f) { f.btree.clear(); }, 255},
    {"TreeFileCutInsideTheRoot", [](Files& f) { f.btree.resize(kPageSize / 2); }, 255},
    {"TreeFileCutInsideTheLastPage", [](Files& f) { f.btree.resize(f.btree.size() - kPageSize / 2); }, 255},
    {"TreeFileHalved", [](Files& f) { f.btree.resize(f.btree.size() / 2); }, 255},
    {"PostingsFileEmpty", [](Files& f) { f.postings.clear(); }, 255},
    {"PostingsHeaderCut", [](Files& f) { f.postings.resize(200); }, 255},
    {"PostingsFileHalved", [](Files& f) { f.postings.resize(f.postings.size() / 2); }, 255},
    {"TextFileEmpty", [](Files& f) { f.text.clear(); }, 0},
    {"TextFileHalved", [](Files& f) { f.text.resize(f.text.size() / 2); }, 0},
    {"TextFileTagsOverwritten", [](Files& f) { std::replace(f.text.begin(), f.text.end(), '\x16', 'q'); }, 0},
    {"RootTypeByte", [](Files& f) { f.btree[0] = 'X'; }, 254},
    {"RootTypeByteZero", [](Files& f) { f.btree[0] = '\0'; }, 254},
    {"RootPageNumber", [](Files& f) { setWord(f.btree, 1, 7); }, 255},
    {"RootKeyCountHuge", [](Files& f) { setWord(f.btree, 9, INT32_MAX); }, 255},
    {"RootKeyCountNegative", [](Files& f) { setWord(f.btree, 9, -1); }, 255},
    {"RootKeyCountZero", [](Files& f) { setWord(f.btree, 9, 0); }, 0},
    {"RootNumBytesHuge", [](Files& f) { setWord(f.btree, 5, INT32_MAX); }, 0},
    {"RootFirstChildZero", [](Files& f) { setWord(f.btree, 17, 0); }, 255},
    {"RootFirstChildNegative", [](Files& f) { setWord(f.btree, 17, -3); }, 255},
    {"RootFirstChildPastTheEnd", [](Files& f) { setWord(f.btree, 17, 100000); }, 255},
    {"RootFirstChildIsTheRoot", [](Files& f) { setWord(f.btree, 17, 1); }, 255},
    {"RootFinalChildIsTheRoot", [](Files& f) { setWord(f.btree, 13, 1); }, 255},
    {"RootKeyLengthHuge", [](Files& f) { setWord(f.btree, 21, INT32_MAX); }, 255},
    {"RootKeyLengthNegative", [](Files& f) { setWord(f.btree, 21, -5); }, 255},
    {"RootKeyBytes", [](Files& f) { f.btree[25] = '\xff'; f.btree[26] = '\0'; }, 0},
    {"LeafNextIsItself", [](Files& f) { int p = firstLeaf(f); setWord(f.btree, page(p) + 5, p); }, 255},
    {"LeafNextIsTheRoot", [](Files& f) { setWord(f.btree, page(firstLeaf(f)) + 5, 1); }, 255},
    {"LeafNextPastTheEnd", [](Files& f) { setWord(f.btree, page(firstLeaf(f)) + 5, 99999); }, 255},
    {"LeafNextZero", [](Files& f) { setWord(f.btree, page(firstLeaf(f)) + 5, 0); }, 255},
    {"LeafKeyCountHuge", [](Files& f) { setWord(f.btree, page(firstLeaf(f)) + 13, 1 << 30); }, 255},
    {"LeafKeyLengthPastThePage", [](Files& f) { setWord(f.btree, page(firstLeaf(f)) + 17, kPageSize); }, 255},
    {"LeafPostingNegative", [](Files& f) { setWord(f.btree, firstPosting(f, firstLeaf(f)), -400); }, 255},
    {"LeafPostingInTheHeader", [](Files& f) { setWord(f.btree, firstPosting(f, firstLeaf(f)), 8); }, 255},
    {"LeafPostingUnaligned", [](Files& f) { setWord(f.btree, firstPosting(f, firstLeaf(f)), 401); }, 255},
    {"LeafPostingPastTheEnd", [](Files& f) { setWord(f.btree, firstPosting(f, firstLeaf(f)), INT32_MAX - 3); }, 255},
    {"PagesSwapped",
     [](Files& f) { std::swap_ranges(&f.btree[page(2)], &f.btree[page(3)], &f.btree[page(3)]); }, 255},
    {"PagesSwappedWithTheirNumbers",
     [](Files& f) {
       std::swap_ranges(&f.btree[page(2)], &f.btree[page(3)], &f.btree[page(3)]);
       // Each page gets the number of its new place back, so the stored numbers no longer give the
       // swap away and the damage has to show in some other way.
       setWord(f.btree, page(2) + 1, 2);
       setWord(f.btree, page(3) + 1, 3);
     },
     255},
    {"RootSwappedWithALeaf",
     [](Files& f) {
       // Looked up before the swap: afterwards this page holds the old root, and the search would
       // find a different leaf.
       int leaf = firstLeaf(f);
       std::swap_ranges(&f.btree[page(1)], &f.btree[page(2)], &f.btree[page(leaf)]);
       setWord(f.btree, page(1) + 1, 1);
       setWord(f.btree, page(leaf) + 1, leaf);
     },
     0},
    {"ListCountHuge", [](Files& f) { setWord(f.postings, firstList(f), INT32_MAX); }, 255},
    {"ListCountNegative", [](Files& f) { setWord(f.postings, firstList(f), -7); }, 255},
    {"ListCountZero", [](Files& f) { setWord(f.postings, firstList(f), 0); }, 0},
    {"ListDocumentsPastTheText",
     [](Files& f) {
       // A list starts with its count, and the document offsets follow in four bytes each, so
       // entry k is at list + 4 + 4 * k. The count stays untouched and still bounds the loop.
       size_t list = firstList(f);
       for (int32_t k = 0; k < word(f.postings, list); ++k) setWord(f.postings, list + 4 + 4 * k, 1 << 30);
     },
     0},
    {"FreeChainLoopsOnItself",
     [](Files& f) {
       // The header holds 100 chain heads of four bytes each, with -1 for an empty chain. The
       // first word of a free block links to the next one, so writing the head's own offset there
       // closes the loop.
       for (size_t cls = 0; cls < 100; ++cls)
         if (int32_t head = word(f.postings, 4 * cls); head != -1) setWord(f.postings, head, head);
     },
     255},
    {"FreeChainLoopsThroughTwoBlocks",
     [](Files& f) {
       for (size_t cls = 0; cls < 100; ++cls) {
         int32_t head = word(f.postings, 4 * cls);
         // A loop through two blocks needs two of them, so empty chains and chains of a single
         // block are left alone.
         if (head == -1 || word(f.postings, head) == -1) continue;
         // The second block now links back to the first, and the rest of the chain is cut off.
         setWord(f.postings, word(f.postings, head), head);
       }
     },
     0},
    {"FreeChainHeadPastTheEnd", [](Files& f) { setWord(f.postings, 0, 1 << 30); }, 255},
    {"FreeChainHeadInTheHeader", [](Files& f) { setWord(f.postings, 0, 0); }, 255},
    {"EveryHeaderByteFlipped", [](Files& f) { for (size_t i = 0; i < 400; ++i) f.postings[i] ^= 0xff; }, 255},
};

// GoogleTest finds this by its name and prints the damage by it, instead of dumping the bytes of
// the struct.
void PrintTo(const Damage& damage, std::ostream* os) { *os << damage.name; }

class DamagedDatabase : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedDatabase, EndsWithItsDefinedMessageAndStatus) {
  Outcome run = runDamaged(GetParam().apply);
  EXPECT_TRUE(endedInOrder(run));
  // The check before this accepts any defined ending; this one pins the status that belongs to the
  // damage.
  EXPECT_EQ(run.status, GetParam().status);
}

// The names become parts of test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedDatabase, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs `script` on a one-page tree whose root is `root`, with empty postings and text.
Outcome runOnOnePage(const PageHdr& root, const std::string& script) {
  Console console(std::to_string(kPageSize) + " 1.5\n");
  console.write("B-TREE_FILE", pageImage(root, kPageSize));
  // All bytes 0xff means that each of the 100 free chains is empty, as in a new database. As the
  // files exist already, the output starts with the menu and has no creation lines.
  console.write("POSTINGSFILE", std::string(400, '\xff'));
  console.write("TEXTFILE", "");
  // The input of the "i doc" command; its first word is also the one that the searches look for.
  console.write("doc", "dog days\n");
  return console.run(script);
}

// What every command prints before it meets the damaged page.
const struct {
  const char* script;
  const char* dialogue;
} kCommandsThatReadTheTree[] = {
    {"s dog", "enter search-word: \n*** Searching for word dog \n"},
    {"S dog", "enter search-word: \n*** Searching for word dog \n"},
    {"i doc", "give input file name: \n*** Inserting doc\n"},
    {"R cat dog", "enter 1st word: enter 2nd word: \n*** Finding keys within range from cat to dog \n"},
    {"r cat dog", "enter 1st word: enter 2nd word: \n*** Finding the count of keys within range from cat to dog \n"},
    {"A 1", "enter epsilon-distance: \n*** Finding all pairs within distance 1.000000: \n"},
    {"a 1", "enter epsilon-distance: \n*** Finding the count of all pairs within distance 1.000000: \n"},
    {"P", "\n*** Scanning... \n"},
    {"T", "\n*** Printing tree in order .........\n"},
};

TEST(DamagedTree, ChildPastTheFileIsAPageOutOfRange) {
  for (const auto& command : kCommandsThatReadTheTree) {
    // Both child references name page 5 while the file has one page, so a command meets it
    // whichever side of "m" it goes down. The x is never reached, hence no second menu is
    // expected.
    Outcome run = runOnOnePage(nonLeafPage(1, {child(5, "m")}, 5), std::string(command.script) + " x");
    EXPECT_EQ(run.status, 255) << command.script;
    EXPECT_EQ(run.out, kMenu + command.dialogue +
                           "FetchPage: Pagenum 5 out of range (1,1)\nFetchPage: corrupted Page 5\n")
        << command.script;
  }
}

TEST(DamagedTree, RootThatIsItsOwnChildIsACorruptedPage) {
  for (const auto& command : kCommandsThatReadTheTree) {
    // Page 1 is within the file, so the line about the range must be missing and only the one
    // about corruption remains.
    Outcome run = runOnOnePage(nonLeafPage(1, {child(1, "m")}, 1), std::string(command.script) + " x");
    EXPECT_EQ(run.status, 255) << command.script;
    EXPECT_EQ(run.out, kMenu + command.dialogue + "FetchPage: corrupted Page 1\n") << command.script;
  }
}

// Every byte of a region flipped in turn, one run each.
struct Sweep {
  const char* name;
  // Selects the file to damage, so one test body serves both the tree and the postings.
  std::string Files::*file;
  // Half open: the byte at `to` is not flipped.
  size_t from, to;
};

void PrintTo(const Sweep& sweep, std::ostream* os) { *os << sweep.name; }

class SweptDatabase : public ::testing::TestWithParam<Sweep> {};

// Only an orderly end is asked for, since the status depends on which byte is hit.
TEST_P(SweptDatabase, EveryFlippedByteEndsInOrder) {
  const Sweep& sweep = GetParam();
  for (size_t at = sweep.from; at < sweep.to; ++at) {
    // All eight bits of one byte change. Every run starts from a new copy, so flips do not add up.
    Outcome run = runDamaged([&](Files& f) { (f.*sweep.file)[at] ^= 0xff; });
    EXPECT_TRUE(endedInOrder(run)) << "byte " << at;
  }
}

// One run per byte makes 64 for each of the three pages, 400 for the header and 128 for the blocks
// right behind it. The ranges must lie inside the built files, because the flip indexes them
// unchecked.
INSTANTIATE_TEST_SUITE_P(Bytes, SweptDatabase,
                         ::testing::Values(Sweep{"RootPage", &Files::btree, 0, kPageSize},
                                           Sweep{"SecondPage", &Files::btree, page(2), page(3)},
                                           Sweep{"ThirdPage", &Files::btree, page(3), page(4)},
                                           Sweep{"PostingsHeader", &Files::postings, 0, 400},
                                           Sweep{"FirstBlocks", &Files::postings, 400, 528}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ftindex::testing
