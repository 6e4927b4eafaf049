// The console's range and distance queries (R, r, A, a) on two collections built through the
// console: real documents in pages of 256 bytes, and made-up words in pages of 64 bytes, which
// make a deep tree. Every answer agrees with a brute force over the leaf scan that P prints in the
// same run, and no query changes a byte of the database files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "btree/keyorder.h"
#include "util/status.h"
#include "e2e/harness.h"
#include "support/madeupwords.h"
#include "support/realdocs.h"
#include "text/comwords.h"

namespace ftindex::testing {
namespace {

std::vector<std::string> copyrightFiles() { return realDocuments(80); }

// Forty documents of twelve made-up words each, of two to four syllables, that repeat across them.
std::vector<std::string> madeUpDocuments() {
  std::vector<std::string> docs;
  for (uint32_t d = 0; d < 40; ++d) {
    std::string text;
    for (uint32_t w = 0; w < 12; ++w) text += madeUpWord((d * 37 + w * 101) % 400, 2 + w % 3) + (w % 6 == 5 ? ".\n" : " ");
    docs.push_back(text);
  }
  return docs;
}

struct Collection {
  const char* name;
  const char* parms;
  std::vector<std::string> (*documents)();
  int minLevels;                     // the tree has at least this many levels
  std::vector<const char*> listed;   // distances for A and a
  std::vector<const char*> counted;  // distances for a alone: too many pairs to list
};

void PrintTo(const Collection& collection, std::ostream* os) { *os << collection.name; }

// A key of the leaf scan, with its line there ("key:count").
struct ScannedKey {
  std::string key;
  std::string line;
  double value;
};

// What each command of a run on an existing database printed, in order: the text from one menu
// to the next. The last is the exit line.
std::vector<std::string> commandOutputs(const std::string& out) { return piecesAfter(out, kMenu); }

std::vector<ScannedKey> leafScan(const std::string& printed) {
  const std::string heading = "\n*** Scanning... \n";
  EXPECT_TRUE(printed.starts_with(heading));
  std::vector<ScannedKey> keys;
  for (size_t start = heading.size(), end; start < printed.size(); start = end + 1) {
    end = printed.find('\n', start);
    std::string line = printed.substr(start, end - start);
    std::string key = line.substr(0, line.rfind(':'));
    keys.push_back(ScannedKey{key, line + "\n", str2dbl(key)});
  }
  return keys;
}

std::string lowerCased(std::string word) {
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word;
}

std::string upperCased(std::string word) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

// The number of levels of the tree, from the indentation of the leaves that T prints.
int levels(const std::string& printed) {
  size_t deepest = 0;
  for (size_t start = 0, end; start < printed.size(); start = end + 1) {
    end = printed.find('\n', start);
    if (end >= start + 2 && printed.compare(end - 2, 2, ") ") == 0)
      deepest = std::max(deepest, printed.find_first_not_of(' ', start) - start);
  }
  return static_cast<int>(deepest / 15) + 1;
}

class ConsoleQueries : public ::testing::TestWithParam<Collection> {
 protected:
  void SetUp() override {
    const std::vector<std::string> docs = GetParam().documents();
    ASSERT_GE(docs.size(), 40u) << "too few documents on this machine";
    std::string script;
    for (size_t i = 0; i < docs.size(); ++i) {
      console.write("doc" + std::to_string(i), docs[i]);
      script += "i doc" + std::to_string(i) + "\n";
    }
    ASSERT_EQ(console.run(script + "x\n").status, 0);
    ASSERT_GE(levels(commandOutputs(console.run("T x").out).front()), GetParam().minLevels);
    for (const char* name : kFiles) files.push_back(console.file(name));
  }

  // Runs P and then `queries`; returns what each query printed, after the leaf scan in `keys`.
  std::vector<std::string> runAfterLeafScan(const std::string& queries) {
    Outcome run = console.run("P\n" + queries + "x\n");
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> outputs = commandOutputs(run.out);
    keys = leafScan(outputs.front());
    outputs.erase(outputs.begin());
    outputs.pop_back();  // the exit line
    return outputs;
  }

  void expectFilesUnchanged() {
    for (size_t k = 0; k < files.size(); ++k) EXPECT_EQ(console.file(kFiles[k]), files[k]) << kFiles[k];
  }

  // Searchable keys spread over the leaf scan: the one at `fraction` of it, or the next one that
  // is not a common word (a capitalised "The" is indexed as "the", which no search takes).
  std::string keyAt(double fraction) const {
    for (size_t k = static_cast<size_t>(fraction * static_cast<double>(keys.size() - 1)); k < keys.size(); ++k)
      if (!iscommon(keys[k].key)) return keys[k].key;
    ADD_FAILURE() << "no searchable key after " << fraction;
    return "";
  }

  bool isStored(const std::string& word) const {
    return std::any_of(keys.begin(), keys.end(), [&](const ScannedKey& k) { return k.value == str2dbl(word); });
  }

  static constexpr const char* kFiles[] = {"B-TREE_FILE", "POSTINGSFILE", "TEXTFILE"};
  Console console{GetParam().parms};
  std::vector<std::string> files;
  std::vector<ScannedKey> keys;
};

// Two range bounds as typed, and what the word filter prints for them.
struct Bounds {
  std::string low, high;
  std::string filtered{};  // the filter's lines for the two bounds, in order
  bool refused = false;
};

const std::string kTooLong =
    "ERROR in \"search\":  Length of key Exceeds Maximum Allowed\n and key May Be Truncated\n";

TEST_P(ConsoleQueries, RangesAgreeWithTheLeafScan) {
  runAfterLeafScan("");
  ASSERT_GT(keys.size(), 200u);
  const std::string notStored = "qqqqzz", above = "zzzzzzzz";
  ASSERT_FALSE(isStored(notStored));
  ASSERT_FALSE(isStored(above));
  const std::string longBound = keyAt(0.7) + std::string(110, 'e');
  const std::vector<Bounds> cases = {
      {keyAt(0.1), keyAt(0.3)},
      {keyAt(0.3), keyAt(0.1)},
      {keyAt(0), keyAt(1)},
      {keyAt(0.5), keyAt(0.5)},
      {upperCased(keyAt(0.2)), keyAt(0.25)},
      {keyAt(0.6), upperCased(keyAt(0.4))},
      {notStored, keyAt(0.05)},
      {above, keyAt(0.8)},
      {notStored, notStored},
      {longBound, keyAt(0.9), kTooLong},
      {"the", keyAt(0.5), "\"the\" is a common word - no searching is done\n", true},
      {keyAt(0.5), "dog42", "illegal word:|dog42|\n", true},
      {"x-ray", "the", "illegal word:|x-ray|\n\"the\" is a common word - no searching is done\n", true},
  };
  std::string queries;
  for (const Bounds& b : cases) queries += "R " + b.low + " " + b.high + "\nr " + b.low + " " + b.high + "\n";
  const std::vector<std::string> printed = runAfterLeafScan(queries);
  ASSERT_EQ(printed.size(), 2 * cases.size());

  for (size_t c = 0; c < cases.size(); ++c) {
    const Bounds& b = cases[c];
    const std::string typed = b.low + " to " + b.high + " \n";
    std::string listed = "enter 1st word: enter 2nd word: \n*** Finding keys within range from " + typed + b.filtered;
    std::string counted =
        "enter 1st word: enter 2nd word: \n*** Finding the count of keys within range from " + typed + b.filtered;
    if (!b.refused) {
      const double lo = std::min(str2dbl(lowerCased(b.low)), str2dbl(lowerCased(b.high)));
      const double hi = std::max(str2dbl(lowerCased(b.low)), str2dbl(lowerCased(b.high)));
      int count = 0;
      for (const ScannedKey& k : keys)
        if (lo <= k.value && k.value <= hi) {
          listed += k.line;
          ++count;
        }
      counted += std::to_string(count) + "\n";
    }
    EXPECT_EQ(printed[2 * c], listed) << "R " << b.low << " " << b.high;
    EXPECT_EQ(printed[2 * c + 1], counted) << "r " << b.low << " " << b.high;
  }
  expectFilesUnchanged();
}

// Calls `f` with the two keys of every pair of the leaf scan within `eps`, in the order of A.
template <class F>
void forEachPair(const std::vector<ScannedKey>& keys, double eps, F f) {
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = i + 1; j < keys.size() && keys[j].value - keys[i].value <= eps; ++j) f(keys[i], keys[j]);
}

std::string pairLines(const std::vector<ScannedKey>& keys, double eps) {
  std::string lines;
  forEachPair(keys, eps, [&](const ScannedKey& first, const ScannedKey& second) {
    lines += format("%s %s %g\n", first.key.c_str(), second.key.c_str(), second.value - first.value);
  });
  return lines;
}

long long pairCount(const std::vector<ScannedKey>& keys, double eps) {
  long long count = 0;
  forEachPair(keys, eps, [&](const ScannedKey&, const ScannedKey&) { ++count; });
  return count;
}

TEST_P(ConsoleQueries, PairsAgreeWithTheLeafScan) {
  const Collection& collection = GetParam();
  std::string queries;
  for (const char* d : collection.listed) queries += std::string("A ") + d + "\na " + d + "\n";
  for (const char* d : collection.counted) queries += std::string("a ") + d + "\n";
  const std::vector<std::string> printed = runAfterLeafScan(queries);
  ASSERT_EQ(printed.size(), 2 * collection.listed.size() + collection.counted.size());

  size_t next = 0;
  const auto expectCount = [&](const char* d) {
    const double eps = std::strtod(d, nullptr);
    EXPECT_EQ(printed[next++],
              format("enter epsilon-distance: \n*** Finding the count of all pairs within distance %lf: \n%lld\n", eps,
                     pairCount(keys, eps)))
        << "a " << d;
  };
  for (const char* d : collection.listed) {
    const double eps = std::strtod(d, nullptr);
    EXPECT_EQ(printed[next++],
              format("enter epsilon-distance: \n*** Finding all pairs within distance %lf: \n", eps) + pairLines(keys, eps))
        << "A " << d;
    expectCount(d);
  }
  for (const char* d : collection.counted) expectCount(d);
  expectFilesUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    Collections, ConsoleQueries,
    ::testing::Values(Collection{"CopyrightFiles", "256 1.5\n", copyrightFiles, 4,
                                 {"0", "-1", "nan", "1e-9", "1e-6", "0.0001"}, {"0.01", "1e300", "inf"}},
                      Collection{"MadeUpWordsInSmallPages", "64 1.5\n", madeUpDocuments, 5,
                                 {"0", "-0.5", "nan", "1e-6", "0.001", "0.05", "1e300", "inf"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ftindex::testing
