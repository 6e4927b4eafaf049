// Every saving that Tuning switches on leaves every byte printed and stored as it was. The same
// documents are inserted through the console, looked up, scanned, printed and indexed once more
// with buildIndex, with no saving at all and then with all of them or all but one; the output and
// the three files must come out the same, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "index/index.h"
#include "shell/console.h"
#include "support/realdocs.h"
#include "support/tempdir.h"
#include "support/testdb.h"

namespace ftindex {
namespace {

using testing::TempDir;
using testing::TestDb;

// The documents, written once so that every run names the same paths: real text, and made-up
// documents that reach what real text rarely does within a test: lists longer than the 255
// offsets a posting read takes in one go, a document too large to be held in memory, a TAG byte
// in a document, words too long to be keys, capitalised common words.
class Corpus {
 public:
  Corpus() {
    for (const std::string& text : testing::realDocuments(30)) add(text);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> rare(0, 399);
    for (int d = 0; d < 300; ++d) {
      std::string text = "The shared words: alpha beta gamma. And a rare one, w" + std::to_string(rare(rng));
      text += d % 3 == 0 ? " delta\n" : "\n";
      for (char& c : text)
        if (c >= '0' && c <= '9') c = static_cast<char>('a' + (c - '0'));
      add(text);
    }
    std::string large;
    while (large.size() <= (1u << 20)) large += "Alpha bravo charlie delta echo foxtrot. ";
    add(large);
    add("before\x16" "after the tag\n");
    add(std::string(120, 'z') + " and " + std::string(70, 'y') + " stop\n");
  }

  const std::vector<std::string>& paths() const { return paths_; }

 private:
  void add(const std::string& text) {
    std::string name = "doc" + std::to_string(paths_.size());
    dir_.write(name, text);
    paths_.push_back(dir_.file(name));
  }

  TempDir dir_;
  std::vector<std::string> paths_;
};

const Corpus& corpus() {
  static const Corpus built;
  return built;
}

std::string consoleScript() {
  std::string script;
  for (const std::string& path : corpus().paths()) script += "i " + path + "\n";
  for (const char* word : {"alpha", "Delta", "wbd", "zulu", "the", "software", "license", "w2x"})
    script += std::string("s ") + word + "\nS " + word + "\n";
  return script + "P\nT\np 1\np 2\np 3\nx\n";
}

struct Result {
  std::string output, postings, btree, text;
};

Result runWith(const Tuning& tuning, int pageSize, double gf) {
  TestDb t(pageSize, gf);
  t.db().tuning = tuning;
  std::string script = consoleScript();
  std::FILE* in = ::fmemopen(script.data(), script.size(), "r");
  runConsole(t.db(), in);
  std::fclose(in);
  buildIndex(t.db());  // every document once more, a command's worth at a time
  return {t.output(), t.file(POSTINGSFILE), t.file(BTREEFILE), t.file(TEXTFILE)};
}

// The first offset at which `a` and `b` differ, for a readable failure.
std::string firstDifference(const std::string& a, const std::string& b) {
  size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
         std::to_string(k);
}

void expectSame(const Result& saved, const Result& plain) {
  EXPECT_TRUE(saved.output == plain.output) << "output: " << firstDifference(saved.output, plain.output);
  EXPECT_TRUE(saved.postings == plain.postings) << POSTINGSFILE << ": " << firstDifference(saved.postings, plain.postings);
  EXPECT_TRUE(saved.btree == plain.btree) << BTREEFILE << ": " << firstDifference(saved.btree, plain.btree);
  EXPECT_TRUE(saved.text == plain.text) << TEXTFILE << ": " << firstDifference(saved.text, plain.text);
}

Tuning nothingSaved() {
  return Tuning{false, false, false, false, false};
}

struct Saving {
  const char* name;
  bool Tuning::*flag;
};

constexpr Saving kSavings[] = {
    {"keepPages", &Tuning::keepPages},
    {"keepPostingsHeader", &Tuning::keepPostingsHeader},
    {"rememberSizes", &Tuning::rememberSizes},
    {"combineWrites", &Tuning::combineWrites},
    {"scanFromMemory", &Tuning::scanFromMemory},
};

class TuningTest : public ::testing::TestWithParam<std::pair<int, double>> {
 protected:
  Result plain() { return runWith(nothingSaved(), GetParam().first, GetParam().second); }
};

TEST_P(TuningTest, TheRunReachesWhatItIsMeantTo) {
  const std::string output = plain().output;
  EXPECT_NE(output.find("Found the key!"), std::string::npos);
  EXPECT_NE(output.find("-------document #300-----"), std::string::npos) << "a list longer than one read";
  EXPECT_NE(output.find("ERROR: key is too long"), std::string::npos);
}

TEST_P(TuningTest, EverySavingAtOnceChangesNoByte) {
  expectSame(runWith(Tuning{}, GetParam().first, GetParam().second), plain());
}

TEST_P(TuningTest, EachSavingAloneChangesNoByte) {
  const Result reference = plain();
  for (const Saving& saving : kSavings) {
    SCOPED_TRACE(saving.name);
    Tuning one = nothingSaved();
    one.*saving.flag = true;
    expectSame(runWith(one, GetParam().first, GetParam().second), reference);
  }
}

TEST_P(TuningTest, AllSavingsButEachOneChangeNoByte) {
  const Result reference = plain();
  for (const Saving& saving : kSavings) {
    SCOPED_TRACE(saving.name);
    Tuning allBut;
    allBut.*saving.flag = false;
    expectSame(runWith(allBut, GetParam().first, GetParam().second), reference);
  }
}

// Small pages split at almost every insertion and grow a deep tree; the usual page size keeps
// long lists; a growth factor of 2 moves lists at other sizes.
INSTANTIATE_TEST_SUITE_P(PageSizes, TuningTest,
                         ::testing::Values(std::pair{96, 1.5}, std::pair{256, 1.5}, std::pair{512, 2.0}),
                         [](const auto& info) {
                           return "page" + std::to_string(info.param.first) + "_gf" +
                                  std::to_string(static_cast<int>(info.param.second * 10));
                         });

}  // namespace
}  // namespace ftindex
