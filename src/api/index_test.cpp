#include "ftindex/index.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "support/tempdir.h"

namespace ftindex {
namespace {

using testing::TempDir;

// The three files of the database in `dir`, below `temp`, as they are now.
std::array<std::string, 3> databaseFiles(const TempDir& temp, const std::string& dir) {
  return {temp.read(dir + "/B-TREE_FILE"), temp.read(dir + "/POSTINGSFILE"), temp.read(dir + "/TEXTFILE")};
}

// The message of the Error that `f` throws, or "" when it throws none.
template <typename F>
std::string errorOf(F f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

// Documents that take every path of an insertion: common words, a word used twice, two words of
// one key, a word too long to be a key, an empty document and one of more than one piece of copy.
const std::vector<std::string>& sampleTexts() {
  static const std::vector<std::string> texts = {
      "The quick brown fox jumps over the lazy dog; the dog sleeps.\n",
      "Copyright, copyrights and copyrighted " + std::string(120, 'x') + " words\n",
      "",
      std::string(70000, 'a') + " tail\n",
  };
  return texts;
}

// The four tour documents, inserted from memory into a new database in `dir`, of the console's
// letters format unless `words` says otherwise.
Index tourIndex(const std::string& dir, Settings::Words words = Settings::Words::Letters) {
  Index index = Index::create(dir, Settings{.words = words});
  for (const char* text : {"The quick brown fox jumps over the lazy dog.\n",
                           "A lazy afternoon: the dog sleeps, the cat watches.\n",
                           "Foxes and cats rarely share a burrow.\n",
                           "Owls hunt mice at night; the fox hunts rabbits at dawn.\n"})
    index.insertText(text);
  return index;
}

std::vector<std::string> lines(const std::vector<KeyCount>& keys) {
  std::vector<std::string> out;
  for (const KeyCount& k : keys) out.push_back(k.key + ":" + std::to_string(k.count));
  return out;
}

TEST(PublicIndex, InsertsSearchesAndReadsDocumentsBack) {
  TempDir dir;
  dir.write("parms", "256 1.5\n");
  dir.write("a", "Dog and cat");
  dir.write("b", "the dog");
  Index index(dir.path());
  int64_t a = index.insert(dir.file("a"));
  int64_t b = index.insert(dir.file("b"));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 12);
  EXPECT_EQ(index.postings("DOG"), (std::vector<int64_t>{a, b}));
  EXPECT_EQ(index.postings("cat"), std::vector<int64_t>{a});
  EXPECT_EQ(index.postings("the"), std::vector<int64_t>{});    // common
  EXPECT_EQ(index.postings("dog2"), std::vector<int64_t>{});   // not a word
  EXPECT_EQ(index.postings("horse"), std::vector<int64_t>{});  // not indexed
  EXPECT_EQ(index.document(b), "the dog");
  EXPECT_EQ(index.check(true), std::vector<std::string>{});

  index.rebuild();
  EXPECT_EQ(index.postings("dog"), (std::vector<int64_t>{a, b}));
}

// In a letters database, where a key stands for every word of its first eight letters.
TEST(PublicIndex, SearchAnswersInWholeWordsRankedWithSnippets) {
  TempDir dir;
  Index index = Index::create(dir.path() + "/db", Settings{.words = Settings::Words::Letters});
  const int64_t interest = index.insertText("Of interest: the interest rate.", "rates");
  const int64_t interesting = index.insertText("An interesting story, told at length, and at great length.");
  const int64_t both = index.insertText("Interesting interest");
  // One key for both words, so twice for the document that holds both.
  EXPECT_EQ(index.postings("interest"), (std::vector<int64_t>{interest, interesting, both, both}));

  const Hits hits = index.search("interest", {});
  ASSERT_EQ(hits.count, 2u);
  EXPECT_EQ(hits.hits[0].offset, interest);  // twice in a short document
  EXPECT_EQ(hits.hits[0].name, "rates");
  EXPECT_EQ(hits.hits[0].snippet, "Of interest: the interest rate.");
  EXPECT_EQ(hits.hits[0].spans.size(), 2u);
  EXPECT_EQ(hits.hits[0].snippet.substr(hits.hits[0].spans[0].begin, 8), "interest");
  EXPECT_GT(hits.hits[0].score, hits.hits[1].score);
  EXPECT_EQ(hits.hits[1].offset, both);

  EXPECT_EQ(index.search("interest*", {SearchOptions::Order::Insertion, 2}).hits.size(), 2u);
  EXPECT_EQ(index.search("\"great length\" OR rate", {}).count, 2u);
  EXPECT_EQ(index.search("The interest", {}).notes,
            std::vector<std::string>{"'The' is a common word, which the index leaves out"});
  EXPECT_THROW(index.search("the of", {}), Error);
  EXPECT_THROW(index.search("free-software", {}), Error);

  index.remove(interest);
  EXPECT_EQ(index.search("interest", {}).count, 1u);
  std::vector<std::pair<std::string, size_t>> words;
  for (const WordCount& w : index.words("INTEREST")) words.emplace_back(w.word, w.documents);
  EXPECT_EQ(words, (std::vector<std::pair<std::string, size_t>>{{"interest", 1}, {"interesting", 2}}));
  EXPECT_THROW(index.words("b4"), Error);
}

TEST(PublicIndex, ReportsWhatItCannotDoAsErrors) {
  TempDir empty;
  EXPECT_THROW(Index{empty.path()}, Error);  // no parms

  TempDir dir;
  dir.write("parms", "256 1.5\n");
  Index index(dir.path());
  try {
    index.insert(dir.file("missing"));
    ADD_FAILURE() << "inserted a missing file";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Error: Cannot Open Input Word File: " + dir.file("missing"));
  }
  // Its size reads 0, whatever it holds: it is not inserted as an empty document.
  EXPECT_EQ(errorOf([&] { index.insert("/proc/self/status"); }),
            "Error: /proc/self/status is on proc, a file system that does not report file sizes - not inserted");
  EXPECT_EQ(dir.read("TEXTFILE"), "");
  EXPECT_THROW(index.document(0), Error);
  EXPECT_THROW(index.document(-1), Error);
}

// A file that holds the byte 0x16, which separates documents in TEXTFILE, is refused with an Error that says so, and the database is left as it was.
TEST(PublicIndex, RefusesAFileHoldingTheByteThatSeparatesDocuments) {
  TempDir dir;
  dir.write("parms", "256 1.5\n");
  dir.write("a", "Dog and cat");
  dir.write("tagged", "zeta\x16" "eta theta\n");
  Index index(dir.path());
  const int64_t a = index.insert(dir.file("a"));
  const std::string before[] = {dir.read("TEXTFILE"), dir.read("B-TREE_FILE"), dir.read("POSTINGSFILE")};
  try {
    index.insert(dir.file("tagged"));
    ADD_FAILURE() << "inserted a file holding 0x16";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Error: " + dir.file("tagged") + " contains the byte 0x16 that separates documents - not inserted");
  }
  EXPECT_EQ(dir.read("TEXTFILE"), before[0]);
  EXPECT_EQ(dir.read("B-TREE_FILE"), before[1]);
  EXPECT_EQ(dir.read("POSTINGSFILE"), before[2]);
  EXPECT_EQ(index.postings("eta"), std::vector<int64_t>{});
  EXPECT_EQ(index.postings("cat"), std::vector<int64_t>{a});
  EXPECT_EQ(index.check(true), std::vector<std::string>{});
  EXPECT_EQ(index.insert(dir.file("a")), 12);  // the next insertion goes on as before
}

// Rebuild shares the tool's path: bytes before the first TAG (here a damaged first byte) are
// skipped, the documents after them indexed where they lie, and check names the skipped bytes.
TEST(PublicIndex, RebuildSkipsTheBytesBeforeTheFirstDocument) {
  TempDir dir;
  dir.write("parms", "256 1.5\n");
  dir.write("a", "Dog and cat");
  dir.write("b", "the dog");
  Index index(dir.path());
  index.insert(dir.file("a"));
  const int64_t b = index.insert(dir.file("b"));
  {
    std::FILE* text = std::fopen(dir.file("TEXTFILE").c_str(), "r+b");
    ASSERT_NE(text, nullptr);
    std::fputc('X', text);
    std::fclose(text);
  }
  index.rebuild();
  EXPECT_EQ(index.postings("dog"), std::vector<int64_t>{b});
  EXPECT_EQ(index.postings("cat"), std::vector<int64_t>{});
  EXPECT_EQ(index.check(true),
            std::vector<std::string>{"TEXTFILE: byte 0 is not a TAG, so the text before offset 12 belongs to no document"});
}

TEST(PublicIndex, OwnsItsDatabaseUntilItIsDestroyed) {
  TempDir dir;
  dir.write("parms", "256 1.5\n");
  {
    Index first(dir.path());
    try {
      Index second(dir.path());
      ADD_FAILURE() << "a second Index opened the database";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(" is in use by another process"), std::string::npos) << e.what();
    }
  }
  EXPECT_NO_THROW(Index{dir.path()});
}

// The wait for the lock is the opener's: none refuses at once (well before the 10 s of the
// default), each way an Index opens; a wait that is no number of seconds is refused before
// anything is opened.
TEST(PublicIndex, OpensWaitingForTheLockAsLongAsItsOptionsSay) {
  TempDir dir;
  dir.write("parms", "256 1.5\n");
  Index first(dir.path());
  const OpenOptions none{.lockWait = std::chrono::seconds(0)};
  const std::function<void()> opens[] = {
      [&] { Index second(dir.path(), none); },
      [&] { Index::openOrCreate(dir.path(), {}, none); },
      [&] { Index::create(dir.file("fresh"), {}, none), Index::create(dir.file("fresh"), {}, none); },
  };
  for (const auto& open : opens) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(errorOf(open).find(" is in use by another process"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  for (const double seconds : {-1.0, std::nan(""), 1e7})
    EXPECT_EQ(errorOf([&] { Index(dir.file("never"), {.lockWait = std::chrono::duration<double>(seconds)}); })
                  .rfind("lockWait must be from 0 to 1000000 seconds, not ", 0),
              0u)
        << seconds;
  EXPECT_FALSE(std::filesystem::exists(dir.file("never")));
}

TEST(PublicIndex, CreateLocksTheDirectoryBeforeLookingIntoIt) {
  TempDir dir;
  Index first = Index::create(dir.file("db"));
  EXPECT_NE(errorOf([&] { Index::create(dir.file("db")); }).find(" is in use by another process"), std::string::npos);
}

TEST(PublicIndex, CreatesADatabaseWithTheGivenSettings) {
  const struct {
    Settings settings;
    const char* parms;
  } cases[] = {{{}, "256 1.5 words=unicode\n"},
               {{64, 2.0, Settings::Words::Letters}, "64 2\n"},
               {{1024, 1.1 + 0.6}, "1024 1.7000000000000002 words=unicode\n"}};
  for (const auto& c : cases) {
    TempDir dir;
    { Index::create(dir.file("db"), c.settings).insertText("Pages of words"); }
    EXPECT_EQ(dir.read("db/parms"), c.parms);
    EXPECT_EQ(dir.read("db/B-TREE_FILE").size(), static_cast<size_t>(c.settings.pageSize)) << c.parms;
    EXPECT_EQ(Index(dir.file("db")).postings("pages"), std::vector<int64_t>{0}) << c.parms;
  }
}

TEST(PublicIndex, CreateRefusesADatabaseThatExistsAndSettingsThatParmsCouldNotHold) {
  const struct {
    const char* existing;  // a file already in the directory, or null
    Settings settings;
    const char* error;
  } cases[] = {
      {"parms", {}, " already holds a database"},
      {"TEXTFILE", {}, " already holds a database"},
      {nullptr, {0, 1.5}, "file parms: page size must be at least 17"},
      {nullptr, {16, 1.5}, "file parms: page size must be at least 17"},
      {nullptr, {256, 1.4}, "ftindex: file parms: growth factor 1.4 violates gf>=1.5"},
      {nullptr, {1048577, 1.5}, "file parms: page size must be at most 1048576"},
      {nullptr, {256, 1000.5}, "ftindex: file parms: growth factor 1000.5 violates gf<=1000"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.existing) dir.write(c.existing, "");
    EXPECT_NE(errorOf([&] { Index::create(dir.path(), c.settings); }).find(c.error), std::string::npos) << c.error;
    EXPECT_EQ(dir.exists("B-TREE_FILE"), false) << c.error;
    EXPECT_EQ(dir.exists("parms"), c.existing && std::string(c.existing) == "parms") << c.error;
  }
  TempDir dir;
  EXPECT_EQ(errorOf([&] { Index::create(dir.file("no/db")); }).rfind("cannot create " + dir.file("no/db") + ": ", 0), 0u);
}

TEST(PublicIndex, ACreationThatFailsLeavesNothingAndCanBeTriedAgain) {
  TempDir dir;
  // A file-size limit that parms and POSTINGSFILE are within and the root page is not: the
  // failure comes after they were written.
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const struct rlimit limit{1024, old.rlim_max};
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const std::string error = errorOf([&] { Index::create(dir.path(), {4096, 1.5}); });
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(error.find("B-TREE_FILE.new: File too large"), std::string::npos) << error;
  for (const char* name : {"parms", "POSTINGSFILE", "B-TREE_FILE", "TEXTFILE"}) EXPECT_FALSE(dir.exists(name)) << name;
  Index::create(dir.path()).insertText("A second try with pages that hold the root");
  EXPECT_TRUE(dir.exists("B-TREE_FILE"));
}

TEST(PublicIndex, InsertsTextAsItInsertsAFileWithTheSameBytes) {
  TempDir dir;
  Index fromFiles = Index::create(dir.file("files"));
  Index fromMemory = Index::create(dir.file("memory"));
  for (size_t i = 0; i < sampleTexts().size(); ++i) {
    const std::string name = "doc" + std::to_string(i);
    dir.write(name, sampleTexts()[i]);
    const int64_t offset = fromFiles.insert(dir.file(name));
    EXPECT_EQ(fromMemory.insertText(sampleTexts()[i], name), offset) << name;
    EXPECT_EQ(fromFiles.name(offset), dir.file(name));
    EXPECT_EQ(fromMemory.name(offset), name);
  }
  EXPECT_EQ(databaseFiles(dir, "files"), databaseFiles(dir, "memory"));
  EXPECT_EQ(fromMemory.check(true), std::vector<std::string>{});
  fromMemory.insertText("A text without a name");
  EXPECT_EQ(fromMemory.name(fromMemory.query({"name"}).at(0)), "");
}

TEST(PublicIndex, RefusesTextThatHoldsTheDocumentSeparator) {
  TempDir dir;
  Index index = Index::create(dir.file("db"));
  index.insertText("before");
  const std::array<std::string, 3> before = databaseFiles(dir, "db");
  EXPECT_EQ(errorOf([&] { index.insertText("one\x16two", "memo"); }),
            "Error: memo contains the byte 0x16 that separates documents - not inserted");
  EXPECT_EQ(errorOf([&] { index.insertText(std::string("\x16", 1)); }),
            "Error: the text contains the byte 0x16 that separates documents - not inserted");
  EXPECT_EQ(databaseFiles(dir, "db"), before);
}

TEST(PublicIndex, AnswersRangePrefixNearAndAllOfAnyOfQueries) {
  TempDir dir;
  Index index = tourIndex(dir.file("db"));
  EXPECT_EQ(lines(index.range("hunt", "Dog")), (std::vector<std::string>{"dog:2", "fox:2", "foxes:1", "hunt:1"}));
  EXPECT_EQ(lines(index.prefix("HU")), (std::vector<std::string>{"hunt:1", "hunts:1"}));
  EXPECT_EQ(lines(index.prefix("zebra")), std::vector<std::string>{});

  std::vector<std::string> pairs;
  for (const NearPair& p : index.near(0.0001)) pairs.push_back(p.first + " " + p.second);
  EXPECT_EQ(pairs, (std::vector<std::string>{"cat cats", "fox foxes", "hunt hunts"}));
  EXPECT_EQ(index.countNear(0.2), 7);
  EXPECT_EQ(index.countNear(-1), 0);

  EXPECT_EQ(index.query({"fox", "cats"}, Match::Any), (std::vector<int64_t>{0, 98, 137}));
  EXPECT_EQ(index.query({"lazy", "dog"}), (std::vector<int64_t>{0, 46}));
  EXPECT_EQ(index.query({"lazy", "the", "fox"}), std::vector<int64_t>{0});  // "the" is left out
  EXPECT_EQ(index.query({"the"}), std::vector<int64_t>{});

  EXPECT_EQ(errorOf([&] { index.range("cat", "the"); }), "\"the\" is a common word - no searching is done");
  EXPECT_EQ(errorOf([&] { index.prefix("h2"); }), "illegal word:|h2|");
}

// A unicode database answers by its folded words, each a key of its own, in byte order; its keys
// have no key values, so distances between them are refused.
TEST(PublicIndex, AUnicodeDatabaseAnswersByFoldedWords) {
  TempDir dir;
  Index index = tourIndex(dir.file("db"), Settings::Words::Unicode);
  index.insertText("Caf\xc3\xa9s, caf\xc3\xa9 au lait and h2o in 2024; interesting interests.\n");
  EXPECT_EQ(lines(index.prefix("CAF\xc3\x89")), (std::vector<std::string>{"cafe:1", "cafes:1"}));
  EXPECT_EQ(lines(index.prefix("h2")), std::vector<std::string>{"h2o:1"});
  EXPECT_EQ(lines(index.range("interest", "INTERESTS")),
            (std::vector<std::string>{"interesting:1", "interests:1"}));
  EXPECT_EQ(index.query({"Caf\xc3\xa9", "2024"}), std::vector<int64_t>{194});
  EXPECT_EQ(errorOf([&] { index.near(0.1); }),
            "the keys of a unicode database are ordered by their bytes: they have no key values to measure a distance "
            "between");
  EXPECT_EQ(errorOf([&] { index.prefix("h-2"); }), "illegal word:|h-2|");
}

// A file is inserted as the text its form gives, with the title it gives: an HTML page's.
TEST(PublicIndex, InsertsAFileAsTheTextOfItsForm) {
  TempDir dir;
  dir.write("page.html", "<html><head><title>Night &amp; day</title></head><body><p>Owls <b>hunt</b></p></body></html>");
  Index index = Index::create(dir.file("db"));
  const int64_t page = index.insert(dir.file("page.html"));
  EXPECT_EQ(index.document(page), "Night & day\nOwls hunt");
  const Hits hits = index.search("owls", {});
  ASSERT_EQ(hits.hits.size(), 1u);
  EXPECT_EQ(hits.hits[0].title, "Night & day");
  EXPECT_TRUE(index.search("html", {}).hits.empty());
}

// A removed document leaves every answer but keeps its offset, text and name, and is listed as
// removed; the documents after it keep their offsets. A second removal, an offset where no
// document starts and one outside TEXTFILE are refused, and change nothing.
TEST(PublicIndex, RemovesADocumentFromEveryAnswerAndListsItAsRemoved) {
  TempDir dir;
  Index index = Index::create(dir.path());
  const int64_t fox = index.insertText("The quick brown fox jumps over the lazy dog.\n", "fox");
  const int64_t cat = index.insertText("A lazy cat watches the fox.\n", "cat");
  const int64_t owl = index.insertText("Owls hunt at night.\n");
  index.remove(cat);
  EXPECT_EQ(index.postings("fox"), std::vector<int64_t>{fox});
  EXPECT_EQ(index.postings("cat"), std::vector<int64_t>{});
  EXPECT_EQ(index.query({"lazy", "fox"}, Match::Any), std::vector<int64_t>{fox});
  EXPECT_EQ(lines(index.prefix("ca")), std::vector<std::string>{});
  EXPECT_EQ(index.document(cat), "A lazy cat watches the fox.\n");
  EXPECT_EQ(index.name(cat), "cat");
  const std::vector<DocumentInfo> listed = index.documents();
  ASSERT_EQ(listed.size(), 3u);
  const std::tuple<int64_t, std::string, int64_t, bool> expected[] = {
      {fox, "fox", 45, false}, {cat, "cat", 28, true}, {owl, "", 20, false}};
  for (size_t k = 0; k < listed.size(); ++k)
    EXPECT_EQ(std::tuple(listed[k].offset, listed[k].name, listed[k].size, listed[k].removed), expected[k]) << k;
  EXPECT_EQ(index.check(true), std::vector<std::string>{});

  const auto before = databaseFiles(dir, ".");
  for (const int64_t offset : {cat, fox + 1, int64_t{1} << 40, int64_t{-1}})
    EXPECT_NE(errorOf([&] { index.remove(offset); }), "") << offset;
  EXPECT_EQ(errorOf([&] { index.remove(cat); }), "the document at offset 46 of TEXTFILE is removed already");
  EXPECT_EQ(errorOf([&] { index.remove(fox + 1); }), "no document of TEXTFILE begins at offset 1");
  EXPECT_EQ(databaseFiles(dir, "."), before);
}

// openOrCreate makes a database where there is none, with the settings given, and opens one that
// is there as it is, whatever settings it is given; files without parms are refused.
TEST(PublicIndex, OpenOrCreateCreatesWhatIsMissingAndOpensWhatIsThere) {
  TempDir dir;
  const std::string db = dir.file("db");
  int64_t first = 0;
  {
    Index index = Index::openOrCreate(db, {512, 2.0});
    first = index.insertText("Badgers dig setts.\n", "badger");
  }
  EXPECT_EQ(dir.read("db/parms"), "512 2 words=unicode\n");
  {
    Index index = Index::openOrCreate(db);
    EXPECT_EQ(index.postings("badgers"), std::vector<int64_t>{first});
    index.insertText("More badgers.\n");
  }
  EXPECT_EQ(dir.read("db/parms"), "512 2 words=unicode\n");
  EXPECT_EQ(Index(db).documents().size(), 2u);

  std::filesystem::create_directory(dir.file("orphan"));
  dir.write("orphan/TEXTFILE", "Text whose index is lost.\n");
  EXPECT_EQ(errorOf([&] { Index::openOrCreate(dir.file("orphan")); }),
            "ftindex: " + dir.file("orphan") + " already holds a database");
  EXPECT_FALSE(dir.exists("orphan/parms"));
}

TEST(PublicIndex, IndexesOnDifferentDatabasesWorkInDifferentThreadsAtOnce) {
  TempDir dir;
  const auto fill = [&dir](const char* name) {
    Index index = Index::create(dir.file(name));
    for (const std::string& text : sampleTexts()) index.insertText(text);
  };
  fill("alone");
  std::thread first(fill, "first");
  std::thread second(fill, "second");
  first.join();
  second.join();
  EXPECT_EQ(databaseFiles(dir, "first"), databaseFiles(dir, "alone"));
  EXPECT_EQ(databaseFiles(dir, "second"), databaseFiles(dir, "alone"));
}

}  // namespace
}  // namespace ftindex
