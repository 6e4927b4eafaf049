// Failed writes: the console runs under a file-size limit (SIGXFSZ ignored, so a write past the
// limit fails with EFBIG). It reports the failed write, naming the file and the system's error,
// and exits with 255; every document inserted before the failure is still found afterwards,
// after ftindex-tool rebuild where check finds the index half-written.
#include <gtest/gtest.h>

#include <map>

#include "e2e/harness.h"
#include "support/findwords.h"
#include "support/madeupwords.h"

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

// TEXTFILE begins with the inserted documents, in order.
void expectInsertedKept(const Console& console, Grows grows, int inserted) {
  std::string expected;
  for (int k = 0; k < inserted; ++k) expected += '\x16' + documentText(grows, k);
  EXPECT_EQ(console.file("TEXTFILE").substr(0, expected.size()), expected);
}

TEST(WriteFailure, EveryInsertedDocumentSurvivesAFileSizeLimit) {
  std::map<std::string, int> failures;  // by the file whose write failed
  int trials = 0, rebuilds = 0;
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

      Outcome check = console.tool({"check", "--deep"});
      ASSERT_TRUE(check.status == 0 || check.status == 1) << check.out << check.err;
      // A failed append to TEXTFILE is cut back before the index is touched: nothing to repair.
      EXPECT_TRUE(trial.failedFile != "TEXTFILE" || check.status == 0) << check.out;
      if (check.status == 1) {
        ASSERT_EQ(console.tool({"rebuild"}).status, 0);
        ++rebuilds;
      }
      EXPECT_EQ(console.tool({"check", "--deep"}).status, 0);
      WordsFound found = findEveryWord(console.dir().path());
      EXPECT_EQ(found.lost, 0) << found.firstMiss;
      EXPECT_GE(found.documents, trial.inserted);
    }
  }
  RecordProperty("trials", trials);
  RecordProperty("rebuilds", rebuilds);
  for (const auto& [file, count] : failures) RecordProperty("failed_in_" + file, count);
  EXPECT_GT(failures["B-TREE_FILE"], 0);
  EXPECT_GT(failures["POSTINGSFILE"], 0);
  EXPECT_GT(failures["TEXTFILE"], 0);
}

}  // namespace
}  // namespace ftindex::testing
