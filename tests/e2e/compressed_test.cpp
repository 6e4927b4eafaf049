// ftindex-tool add of compressed files end to end: told by their bytes, indexed as their content,
// kept unchanged by --update, and refused with their reason when damaged or too expanding.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/harness.h"
#include "support/compressed.h"

namespace ftindex::testing {
namespace {

namespace fs = std::filesystem;

// A file of each form, named as its tool names it, one compressed under a plain name and a plain
// one under a compressed name: the bytes tell, not the name.
class CompressedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::pair<const char*, Compression> files[] = {
        {"a.txt.gz", Compression::Gzip},   {"b.txt.bz2", Compression::Bzip2}, {"c.txt.xz", Compression::Xz},
        {"d.txt.lzma", Compression::Lzma}, {"e.txt.zst", Compression::Zstd},  {"f.txt", Compression::Gzip},
        {"g.gz", Compression::None},
    };
    const char* const words[] = {"owls", "foxes", "bats", "moles", "voles", "hares", "newts"};
    for (size_t k = 0; k < std::size(files); ++k)
      tree.write(files[k].first, compressed(files[k].second, std::string(words[k]) + " hunt at night\n"));
  }

  TempDir tree;
  Console console;
};

TEST_F(CompressedTree, IndexesTheContentOfEachFormUnderTheFilesName) {
  const Outcome run = console.tool({"add", tree.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(untimed(run.out), "added 7 documents (6 compressed), skipped 0 files, indexed 21 words");
  const std::string here = fs::canonical(tree.path()).string();
  const std::pair<const char*, const char*> found[] = {{"owls", "a.txt.gz"}, {"foxes", "b.txt.bz2"},
                                                       {"bats", "c.txt.xz"}, {"moles", "d.txt.lzma"},
                                                       {"voles", "e.txt.zst"}, {"hares", "f.txt"},
                                                       {"newts", "g.gz"}};
  for (const auto& [word, file] : found) {
    const Outcome query = console.tool({"query", word});
    EXPECT_EQ(query.status, 0) << word;
    EXPECT_NE(query.out.find("\t" + here + "/" + file + "\t"), std::string::npos) << query.out;
    EXPECT_NE(query.out.find("  " + std::string(word) + " hunt at night\n"), std::string::npos) << query.out;
  }
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);
}

// The record keeps the hash of the file's own bytes: an unchanged compressed file is not read
// again, one touched is read and found unchanged, one whose content changed is replaced.
TEST_F(CompressedTree, UpdateKeepsAnUnchangedCompressedFile) {
  ASSERT_EQ(console.tool({"add", tree.path()}).status, 0);
  const std::string text = console.file("TEXTFILE");
  const Outcome again = console.tool({"add", "--update", tree.path()});
  EXPECT_EQ(untimed(again.out), "added 0 documents, replaced 0, removed 0, unchanged 7, skipped 0 files, indexed 0 words");
  fs::last_write_time(tree.file("a.txt.gz"), fs::last_write_time(tree.file("a.txt.gz")) - std::chrono::hours(1));
  const Outcome touched = console.tool({"add", "--update", tree.path()});
  EXPECT_EQ(untimed(touched.out), "added 0 documents, replaced 0, removed 0, unchanged 7, skipped 0 files, indexed 0 words");
  EXPECT_EQ(console.file("TEXTFILE"), text);

  tree.write("c.txt.xz", compressed(Compression::Xz, "shrews hunt at dawn\n"));
  const Outcome changed = console.tool({"add", "--update", tree.path()});
  EXPECT_EQ(untimed(changed.out),
            "added 0 documents, replaced 1 (1 compressed), removed 0, unchanged 6, skipped 0 files, indexed 3 words");
  EXPECT_EQ(console.tool({"query", "shrews"}).status, 0);
  EXPECT_EQ(console.tool({"query", "bats"}).status, 1);
}

// A damaged or too expanding file is refused with its reason, nothing of it indexed, and add
// exits 1 after adding the rest; a compressed file whose content looks binary is skipped as a
// binary file is.
TEST(Compressed, RefusesADamagedFileWithItsReasonAndExitsOne) {
  Console console;
  const std::string gzip = compressed(Compression::Gzip, std::string(4000, 'x') + " owls\n");
  console.write("cut.gz", gzip.substr(0, gzip.size() - 4));
  console.write("trailing.gz", gzip + "trailing garbage");
  std::string crc = gzip;
  crc[crc.size() - 8] ^= 1;
  console.write("crc.gz", crc);
  const std::string bomb = compressed(Compression::Zstd, std::string(1 << 20, 'a'));
  console.write("bomb.zst", bomb);
  console.write("core.xz", compressed(Compression::Xz, std::string("\x7f" "ELF\0\0", 6) + "owls"));
  console.write("good.bz2", compressed(Compression::Bzip2, "Moles dig.\n"));
  const Outcome run = console.tool({"add", "bomb.zst", "core.xz", "crc.gz", "cut.gz", "good.bz2", "trailing.gz"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(untimed(run.out), "added 1 document (1 compressed), skipped 5 files, indexed 2 words");
  EXPECT_TRUE(run.err.ends_with(
            "Error: bomb.zst not inserted: as zstd it expands to more than 100 times its " +
                std::to_string(bomb.size()) + " bytes\n"
                "Error: crc.gz not inserted: its gzip stream fails its checksum\n"
                "Error: cut.gz not inserted: it ends inside its gzip stream\n"
                "Error: trailing.gz not inserted: the bytes after its gzip stream begin no other one\n"
                "ftindex-tool add: skipped 1 file that looks binary (--verbose lists them, --binary adds them)\n"))
      << run.err;
  EXPECT_EQ(console.tool({"query", "owls"}).status, 1);
  EXPECT_EQ(console.tool({"query", "moles"}).status, 0);
}

// The console's i indexes a file's bytes as they stand, compressed or not.
TEST(Compressed, TheConsoleStoresAFilesBytesAsTheyStand) {
  Console console;
  const std::string bytes = compressed(Compression::Gzip, "Moles dig.\n");
  ASSERT_EQ(bytes.find('\x16'), std::string::npos);
  console.write("moles.gz", bytes);
  ASSERT_EQ(console.run("i moles.gz\nx\n").status, 0);
  EXPECT_EQ(console.file("TEXTFILE"), "\x16" + bytes);
}

// An operand that can't be opened is named with the system's reason, the rest still added, and
// add exits 1; a word too long for a key is told once for its document, which is added, by add and
// by rebuild.
TEST(Compressed, AddNamesWhatItLeftOutAndTheWordsTooLongForAKey) {
  Console console("64 1.5\n");
  const std::string longWord = "crctest" + std::string(147, 'x');
  console.write("long", "Owls hunt " + longWord + " and supercalifragilisticexpialidociously at night.\n");
  const Outcome run = console.tool({"add", "nosuch", "long"});
  EXPECT_EQ(run.status, 1);
  const std::string told = "long: the word 'crctestxxxxxxxxxxxxx...' (154 letters) and 1 other word are longer than "
                           "a key can hold; the document is added without them\n";
  EXPECT_TRUE(run.err.ends_with("ftindex-tool add: cannot open nosuch: No such file or directory\n"
                                "ftindex-tool add: " + told))
      << run.err;
  EXPECT_EQ(untimed(run.out), "added 1 document, skipped 1 file, indexed 3 words");
  EXPECT_EQ(console.tool({"add", "long"}).status, 0);

  const std::string here = fs::canonical(console.dir().path()).string();
  const Outcome rebuilt = console.tool({"rebuild"});
  EXPECT_EQ(rebuilt.status, 0);
  EXPECT_EQ(rebuilt.err, "ftindex-tool rebuild: " + here + "/" + told + "ftindex-tool rebuild: " + here + "/" + told);
}

}  // namespace
}  // namespace ftindex::testing
