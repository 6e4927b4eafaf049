// Failed writes: the console runs under a file-size limit, set by the harness in the started
// process with SIGXFSZ at its default action (which would end the process), so that only the
// program's own ignoring of SIGXFSZ makes a write past the limit fail with EFBIG. It reports the
// failed write, naming the file and the system's error, and exits with 255; every document
// inserted before the failure is still found afterwards, after ftindex-tool rebuild where check
// finds the index half-written.
#include <gtest/gtest.h>

#include <map>

#include "e2e/harness.h"
#include "support/findwords.h"
#include "support/madeupwords.h"
#include "util/dirlock.h"

namespace ftindex::testing {
namespace {

constexpr int kDocuments = 24;

// Three collections, each growing a different file fastest, so that the limit is met in each.
enum class Grows { Tree, Postings, Text };

std::string documentText(Grows grows, int k) {
  std::string text;
  for (int w = 0; w < 60; ++w) {
    switch (grows) {
      case Grows::Tree: text += madeUpWord(1000 + 60 * k + w, 4); break;      // new keys only
      case Grows::Postings: text += madeUpWord((w * 7 + k) % 60, 4); break;   // the same keys again
      case Grows::Text: text += madeUpWord(w % 3, 4) + " and the"; break;     // few keys, much text
    }
    text += w % 10 == 9 ? ".\n" : " ";
  }
  return text;
}

struct Trial {
  Outcome run;
  int inserted = 0;  // documents whose insertion finished
  std::string failedFile;
};

// The database file whose write the run's last line reports as failed, or "".
std::string failedFile(const std::string& out) {
  for (const char* verb : {"write", "truncate"})
    for (const char* file : {"POSTINGSFILE", "B-TREE_FILE", "TEXTFILE"})
      if (out.ends_with(std::string("cannot ") + verb + " " + file + ": File too large\n")) return file;
  return "";
}

Trial insertUnderLimit(Console& console, Grows grows, rlim_t limit) {
  std::string script;
  for (int k = 0; k < kDocuments; ++k) {
    console.write("doc" + std::to_string(k), documentText(grows, k));
    script += "i doc" + std::to_string(k) + "\n";
  }
  console.run("x\n");  // the empty database first: its creation is not what is limited
  console.limitFileSize(limit);
  Trial trial;
  trial.run = console.run(script + "x\n");
  console.limitFileSize(RLIM_INFINITY);
  for (size_t at = 0; (at = trial.run.out.find("*** Inserting", at)) != std::string::npos; ++at) ++trial.inserted;
  trial.failedFile = failedFile(trial.run.out);
  if (!trial.failedFile.empty()) --trial.inserted;  // the one the failure cut short
  return trial;
}

// TEXTFILE holds the inserted documents, in order, and nothing of the one a failure cut short.
void expectInsertedKept(const Console& console, Grows grows, int inserted) {
  std::string expected;
  for (int k = 0; k < inserted; ++k) expected += '\x16' + documentText(grows, k);
  EXPECT_EQ(console.file("TEXTFILE"), expected);
}

TEST(WriteFailure, AFileSizeLimitUndoesTheInsertionItStopped) {
  std::map<std::string, int> failures;  // by the file whose write failed
  int trials = 0;
  for (Grows grows : {Grows::Tree, Grows::Postings, Grows::Text}) {
    // Past 16 KB, so that the limit never cuts the captured output of a run short.
    for (rlim_t limit = 16 * 1024; limit <= 40 * 1024; limit += 1536) {
      SCOPED_TRACE("collection " + std::to_string(static_cast<int>(grows)) + ", limit " + std::to_string(limit));
      Console console;
      Trial trial = insertUnderLimit(console, grows, limit);
      ++trials;
      if (trial.run.status == 0) {
        EXPECT_EQ(trial.inserted, kDocuments);
      } else {
        ASSERT_EQ(trial.run.status, 255) << trial.run.out.substr(trial.run.out.size() - 200);
        ASSERT_FALSE(trial.failedFile.empty()) << trial.run.out.substr(trial.run.out.size() - 200);
        ++failures[trial.failedFile];
      }
      expectInsertedKept(console, grows, trial.inserted);

      // The insertion the failure stopped was undone whole, in whichever file it failed: nothing
      // to repair.
      Outcome check = console.tool({"check", "--deep"});
      EXPECT_EQ(check.status, 0) << check.out << check.err;
      WordsFound found = findEveryWord(console.dir().path());
      EXPECT_EQ(found.lost, 0) << found.firstMiss;
      EXPECT_EQ(found.documents, trial.inserted);
    }
  }
  RecordProperty("trials", trials);
  for (const auto& [file, count] : failures) RecordProperty("failed_in_" + file, count);
  EXPECT_GT(failures["B-TREE_FILE"], 0);
  EXPECT_GT(failures["POSTINGSFILE"], 0);
  EXPECT_GT(failures["TEXTFILE"], 0);
}

// Documents of much text and few keys, so that TEXTFILE meets the limit long before the tree or
// the postings do; every fifth one is longer than a piece of the copy (64 KB), so that the limit
// is met within a document that takes several writes as well as within one of a single write.
std::string textHeavyDocument(int k) {
  std::string text = madeUpWord(k, 3) + " " + madeUpWord(500 + k % 7, 3) + "\n";
  const size_t length = k % 5 == 4 ? 70000 + 97 * k : 3000 + 211 * k;
  while (text.size() < length) text += "and the of to was with the and.\n";
  return text;
}

// The console inserts documents until a write to TEXTFILE meets the file-size limit: it says
// "cannot write TEXTFILE: File too large", ends with 255, and TEXTFILE holds exactly the
// documents whose insertion finished, the one cut short removed; check passes, even --deep,
// with no rebuild, and every word of every document is found.
TEST(WriteFailure, AFileSizeLimitMetInTextfileLeavesNothingToRepair) {
  int trials = 0;
  // Each limit, and the document within which it is met: doc3 (one write), the first and the
  // second piece of doc9 (70,873 bytes), doc10 (one write), the first piece of doc14.
  const std::pair<rlim_t, int> kLimits[] = {{12000, 3}, {120000, 9}, {171008, 9}, {176640, 10}, {204800, 14}};
  for (const auto& [limit, cutShort] : kLimits) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Console console;
    std::string script;
    for (int k = 0; k < 40; ++k) {
      console.write("doc" + std::to_string(k), textHeavyDocument(k));
      script += "i doc" + std::to_string(k) + "\n";
    }
    ASSERT_EQ(console.run("x\n").status, 0);  // the database is created without a limit
    console.limitFileSize(limit);
    const Outcome run = console.run(script + "x\n");
    console.limitFileSize(RLIM_INFINITY);
    ++trials;

    const std::string tail = run.out.substr(run.out.size() - std::min<size_t>(run.out.size(), 300));
    ASSERT_EQ(run.status, 255) << tail << run.err;
    const int inserted = static_cast<int>(piecesAfter(run.out, "*** Inserting").size()) - 1;
    EXPECT_EQ(inserted, cutShort);
    EXPECT_TRUE(run.out.ends_with("\n*** Inserting doc" + std::to_string(inserted) +
                                  "\ncannot write TEXTFILE: File too large\n"))
        << tail;
    EXPECT_EQ(run.err, "");
    std::string expected;
    for (int k = 0; k < inserted; ++k) expected += '\x16' + textHeavyDocument(k);
    EXPECT_EQ(console.file("TEXTFILE"), expected);  // the document cut short is gone
    EXPECT_GT(expected.size() + 1 + textHeavyDocument(inserted).size(), limit);

    const Outcome check = console.tool({"check", "--deep"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    WordsFound found = findEveryWord(console.dir().path());
    EXPECT_EQ(found.documents, inserted);
    EXPECT_EQ(found.lost, 0) << found.firstMiss;
  }
  RecordProperty("trials", trials);
}

// ftindex-tool ignores SIGXFSZ as well: a rebuild that meets the limit says which write failed,
// ends with 2, removes its new files and leaves the old index as it was.
TEST(WriteFailure, ARebuildThatMeetsAFileSizeLimitLeavesTheOldIndex) {
  Console console;
  std::string script;
  for (int k = 0; k < 30; ++k) {
    console.write("doc" + std::to_string(k), documentText(Grows::Tree, k));
    script += "i doc" + std::to_string(k) + "\n";
  }
  ASSERT_EQ(console.run(script + "x\n").status, 0);
  const std::string tree = console.file("B-TREE_FILE"), postings = console.file("POSTINGSFILE");
  // Below what the new files grow to, above what their first writes need.
  console.limitFileSize(std::min(tree.size(), postings.size()) / 2);
  const Outcome rebuild = console.tool({"rebuild"});
  console.limitFileSize(RLIM_INFINITY);
  EXPECT_EQ(rebuild.status, 2) << rebuild.err;
  EXPECT_TRUE(rebuild.err.starts_with("ftindex-tool: " + io::directoryName(console.dir().path()) + ": cannot write "))
      << rebuild.err;
  EXPECT_TRUE(rebuild.err.ends_with(".rebuild: File too large\n")) << rebuild.err;
  EXPECT_EQ(rebuild.out, "");
  EXPECT_EQ(console.file("B-TREE_FILE"), tree);
  EXPECT_EQ(console.file("POSTINGSFILE"), postings);
  EXPECT_FALSE(console.dir().exists("B-TREE_FILE.rebuild"));
  EXPECT_FALSE(console.dir().exists("POSTINGSFILE.rebuild"));
  EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);
}

}  // namespace
}  // namespace ftindex::testing
