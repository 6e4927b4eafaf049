// ftindex-tool add --update [--prune] and remove end to end: a tree added, then changed in every
// way a file can change, brought up to date, and compared with a database built afresh from the
// tree as it now is.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "e2e/harness.h"

namespace ftindex::testing {
namespace {

namespace fs = std::filesystem;

// Words that the documents below are made of, none of them common.
const char* const kWords[] = {"badger", "otter",  "heron",  "falcon", "marten", "weasel", "beaver",
                              "osprey", "kestrel", "plover", "curlew", "dunlin", "stoat",  "vole"};

// A document of the words of kWords that `seed` picks, and a word of its own.
std::string documentOf(unsigned seed) {
  std::string text;
  for (size_t k = 0; k < std::size(kWords); ++k)
    if ((seed >> k) & 1) text += std::string(kWords[k]) + (k % 4 == 3 ? ".\n" : " ");
  return text + "unique" + std::string(1, static_cast<char>('a' + seed % 26)) + "word\n";
}

// How query answers: by the word's key (the tree's posting list alone) or by the word itself.
enum class Lookup { Keys, Words };
constexpr Lookup kLookups[] = {Lookup::Keys, Lookup::Words};

// The names the query for `word` lists, as a set. A line of --keys is offset, tab, name, tab,
// first line; a hit of a search is offset, tab, name, tab, score, then an indented snippet line.
// A search exits 1 when no document answers.
std::set<std::string> namesFound(const Console& db, const std::string& word, Lookup lookup) {
  const Outcome query = db.tool({"query", lookup == Lookup::Keys ? "--keys" : "--limit=0", word});
  std::set<std::string> names;
  std::istringstream lines(query.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("  ")) continue;
    const size_t tab = line.find('\t');
    names.insert(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
  }
  EXPECT_EQ(query.status, names.empty() ? 1 : 0) << query.err;
  return names;
}

// The summary of an add --update without its time.
std::string counts(const Outcome& run) { return untimed(run.out); }

std::string filesOf(const Console& db) {
  return db.file("TEXTFILE") + '\0' + db.file("B-TREE_FILE") + '\0' + db.file("POSTINGSFILE") + '\0' +
         db.file("DOCNAMES") + '\0' + db.file("DOCWORDS");
}

class UpdatedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tree.file("sub/deeper"));
    for (size_t k = 0; k < std::size(kNames); ++k) tree.write(kNames[k], documentOf(0x1234u * (k + 1) + k));
    const Outcome added = db.tool({"add", tree.path()});
    ASSERT_EQ(added.status, 0) << added.err;
  }

  // Sets the modification time of `name` in the tree to `seconds` since the epoch.
  void touch(const std::string& name, time_t seconds) const {
    fs::last_write_time(tree.file(name), fs::file_time_type::clock::from_sys(
                                             std::chrono::system_clock::from_time_t(seconds)));
  }

  static constexpr const char* kNames[] = {"a.txt", "b.txt", "c.txt", "d.txt", "sub/e.txt", "sub/deeper/f.txt"};
  TempDir tree;
  Console db{""};
};

// Every way a file changes, brought up to date at once: a new content, a new time alone, the same
// bytes copied anew (another inode), a file gone, a file new; the counts are exact, and every word
// finds the documents a fresh database of the tree finds. Run again, nothing changes: every file
// is unchanged and the files are byte-identical.
TEST_F(UpdatedTree, UpdateAndPruneGiveTheAnswersOfAFreshDatabase) {
  tree.write("a.txt", documentOf(0x2aaa));  // new content
  touch("b.txt", 1000000000);               // a new time alone
  const std::string c = tree.read("c.txt");
  fs::remove(tree.file("c.txt"));
  tree.write("c.txt", c);                    // copied anew: the same bytes in another file
  fs::remove(tree.file("sub/e.txt"));        // gone
  tree.write("sub/new.txt", documentOf(0x1555));  // new

  const Outcome update = db.tool({"add", "--update", "--prune", tree.path()});
  EXPECT_EQ(update.status, 0) << update.err;
  EXPECT_EQ(update.err, "");
  EXPECT_TRUE(update.out.ends_with(" s\n")) << update.out;
  const std::string words = counts(update).substr(counts(update).find(", indexed "));
  EXPECT_EQ(counts(update), "added 1 document, replaced 1, removed 1, unchanged 4, skipped 0 files" + words);

  Console fresh("");
  ASSERT_EQ(fresh.tool({"add", tree.path()}).status, 0);
  for (const Lookup lookup : kLookups) {
    for (const char* word : kWords) EXPECT_EQ(namesFound(db, word, lookup), namesFound(fresh, word, lookup)) << word;
    for (char c = 'a'; c <= 'z'; ++c) {
      const std::string unique = "unique" + std::string(1, c) + "word";
      EXPECT_EQ(namesFound(db, unique, lookup), namesFound(fresh, unique, lookup)) << unique;
    }
  }
  EXPECT_EQ(db.tool({"check", "--deep"}).status, 0);

  const std::string before = filesOf(db);
  const Outcome again = db.tool({"add", "--update", "--prune", tree.path()});
  EXPECT_EQ(counts(again), "added 0 documents, replaced 0, removed 0, unchanged 6, skipped 0 files, indexed 0 words");
  EXPECT_EQ(again.err, "");
  EXPECT_TRUE(filesOf(db) == before);
}

// A file whose bytes changed but whose size, time, inode and device are those recorded is not
// opened: it stays the document it was. That is what lets an update of an unchanged tree read no
// file at all.
TEST_F(UpdatedTree, AFileTheSystemSaysIsUnchangedIsNotRead) {
  struct stat st;
  ASSERT_EQ(::stat(tree.file("a.txt").c_str(), &st), 0);
  std::string text = tree.read("a.txt");
  text[0] = text[0] == 'x' ? 'y' : 'x';
  {
    std::ofstream(tree.file("a.txt"), std::ios::binary | std::ios::in | std::ios::out) << text;  // same inode
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, tree.file("a.txt").c_str(), times, 0), 0);
  const std::string before = filesOf(db);
  EXPECT_EQ(counts(db.tool({"add", "--update", tree.path()})),
            "added 0 documents, replaced 0, removed 0, unchanged 6, skipped 0 files, indexed 0 words");
  EXPECT_TRUE(filesOf(db) == before);
}

// Without --prune a file gone leaves its document; plain add's line stays as it was; --prune
// alone is a usage error.
TEST_F(UpdatedTree, WithoutPruneAGoneFileKeepsItsDocument) {
  fs::remove(tree.file("d.txt"));
  EXPECT_EQ(counts(db.tool({"add", "--update", tree.path()})),
            "added 0 documents, replaced 0, removed 0, unchanged 5, skipped 0 files, indexed 0 words");
  const std::string unique = "unique" + std::string(1, static_cast<char>('a' + (0x1234u * 4 + 3) % 26)) + "word";
  for (const Lookup lookup : kLookups)
    EXPECT_EQ(namesFound(db, unique, lookup), std::set<std::string>{fs::canonical(tree.path()).string() + "/d.txt"});
  const Outcome prune = db.tool({"add", "--prune", tree.path()});
  EXPECT_EQ(prune.status, 2);
  EXPECT_EQ(prune.err, "ftindex-tool add: --prune goes with --update\nTry 'ftindex-tool help add'.\n");
}

// remove by name (relative to the working directory, or absolute) and by offset: the document
// leaves every query, check --deep passes, and what names nothing is said, exit 1, while the
// rest is still removed.
TEST_F(UpdatedTree, RemoveTakesNamedDocumentsOutOfEveryQuery) {
  const std::string here = fs::canonical(tree.path()).string();
  const Outcome removed = db.run("", FTINDEX_TOOL, {"remove", tree.file("b.txt"), "no/such/file"});
  EXPECT_EQ(removed.status, 1);
  EXPECT_EQ(removed.out, "removed 1 document\n");
  EXPECT_EQ(removed.err, "ftindex-tool remove: no document is named no/such/file\n");
  for (const Lookup lookup : kLookups)
    for (const char* word : kWords) EXPECT_EQ(namesFound(db, word, lookup).count(here + "/b.txt"), 0u) << word;
  EXPECT_EQ(db.tool({"check", "--deep"}).status, 0);

  const Outcome again = db.tool({"remove", tree.file("b.txt")});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "removed 0 documents\n");

  const Outcome byOffset = db.tool({"remove", "--offset", "0", "1"});
  EXPECT_EQ(byOffset.status, 1);
  EXPECT_EQ(byOffset.out, "removed 1 document\n");
  EXPECT_EQ(byOffset.err, "ftindex-tool remove: no document of TEXTFILE begins at offset 1\n");
  for (const Lookup lookup : kLookups)
    for (const char* word : kWords) EXPECT_EQ(namesFound(db, word, lookup).count(here + "/a.txt"), 0u) << word;
  EXPECT_EQ(db.tool({"check", "--deep"}).status, 0);
  EXPECT_EQ(db.tool({"remove", "--offset", "x"}).status, 2);
}

}  // namespace
}  // namespace ftindex::testing
