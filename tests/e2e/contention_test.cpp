// Contention: two programs started at the same moment on one database, in pairs of writers and
// readers picked at random (from a fixed seed), many times over. Each program either runs as it
// would have alone or after the other one, or is refused with the in-use line and changes nothing;
// no run ends on a "damaged" or "corrupted" message; the files afterwards are byte for byte those
// that the programs that ran make, in one order or the other; and they pass check --deep with
// every word of every document found.
//
// FTINDEX_CONTENTION_TRIALS sets the number of trials (30 unless set; scripts/contention-soak.sh
// runs many).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "e2e/harness.h"
#include "support/findwords.h"
#include "support/madeupwords.h"

namespace ftindex::testing {
namespace {

constexpr int kInitialDocuments = 30;
constexpr int kDocumentsPerConsole = 8;

// Every document starts with the word that the query asks for, so each one adds to its answer.
const std::string kQueryWord = madeUpWord(0, 3);

std::string documentText(int k) { return madeUpDocument(kQueryWord, 5000 + k, 1, 40, 300); }

int contentionTrials() { return trialsFromEnvironment("FTINDEX_CONTENTION_TRIALS", 30); }

// Every file of a directory, by name.
using Files = std::map<std::string, std::string>;

// The bytes of DOCWORDS's header that name the TEXTFILE it was derived from: its device and
// inode, and the checksum over them and the magic.
constexpr size_t kDocWordsIdentityBegin = 8;
constexpr size_t kDocWordsIdentityEnd = 28;

Files filesIn(const Console& console) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(console.dir().path())) {
    const std::string name = entry.path().filename().string();
    files[name] = console.file(name);
  }
  // DOCWORDS is derived from TEXTFILE alone, but its header names TEXTFILE's device and inode,
  // and every trial and every run in turn works on a copy of its own. All the rest of it is
  // compared: the records a rebuild leaves are those of the documents then in TEXTFILE.
  if (auto docWords = files.find("DOCWORDS"); docWords != files.end() && docWords->second.size() >= kDocWordsIdentityEnd)
    docWords->second.erase(kDocWordsIdentityBegin, kDocWordsIdentityEnd - kDocWordsIdentityBegin);
  return files;
}

// A program of a pair: what it runs, what it reads on its standard input, and whether it writes
// (and so takes the lock for itself alone; readers share it).
struct Program {
  std::string binary;
  std::vector<std::string> args;
  std::string script;
  bool writes;
};

bool isConsole(const Program& program) { return program.binary == FTINDEX_BINARY; }

// The outcome of a program that found the database in use: the in-use line and nothing else.
Outcome refused(const Program& program, const Console& console) {
  const std::string line = std::filesystem::canonical(console.dir().path()).string() + " is in use by another process\n";
  if (isConsole(program)) return {"ftindex: " + line, "", 255};
  return {"", "ftindex-tool: " + line, 2};
}

std::string describe(const Outcome& outcome) {
  return "status " + std::to_string(outcome.status) + ", stderr \"" + outcome.err + "\", stdout ending \"" +
         outcome.out.substr(outcome.out.size() > 200 ? outcome.out.size() - 200 : 0) + "\"";
}

// The documents, in files of their own, and the database that every trial starts from.
class Collection {
 public:
  Collection() {
    std::string script;
    for (int k = 0; k < kInitialDocuments + 2 * kDocumentsPerConsole; ++k) {
      documents_.write(name(k), documentText(k));
      if (k < kInitialDocuments) script += "i " + documents_.file(name(k)) + "\n";
    }
    Console initial;
    if (initial.run(script + "x\n").status != 0) throw std::runtime_error("cannot make the initial database");
    initial_ = filesIn(initial);
  }

  // A console that inserts the `set`-th batch of documents that follow the initial ones.
  Program insertingConsole(int set) const {
    std::string script;
    for (int k = 0; k < kDocumentsPerConsole; ++k)
      script += "i " + documents_.file(name(kInitialDocuments + set * kDocumentsPerConsole + k)) + "\n";
    return {FTINDEX_BINARY, {}, script + "x\n", true};
  }

  // A fresh copy of the initial database.
  std::unique_ptr<Console> database() const {
    auto console = std::make_unique<Console>("");
    for (const auto& [name, bytes] : initial_) console->write(name, bytes);
    return console;
  }

 private:
  static std::string name(int k) { return "doc" + std::to_string(k); }

  TempDir documents_;
  Files initial_;
};

// What a trial leaves: what each program of the pair printed, and the files.
struct Result {
  Outcome first, second;
  Files files;

  bool operator==(const Result&) const = default;
};

// Two programs run one after the other on the initial database.
struct InOrder {
  Outcome earlier, later;
  Files afterEarlier, afterBoth;
};

InOrder inOrder(const Collection& collection, const Program& earlier, const Program& later) {
  const std::unique_ptr<Console> console = collection.database();
  InOrder run;
  run.earlier = console->run(earlier.script, earlier.binary, earlier.args);
  run.afterEarlier = filesIn(*console);
  run.later = console->run(later.script, later.binary, later.args);
  run.afterBoth = filesIn(*console);
  return run;
}

// A way a trial of a pair may end.
struct Ending {
  std::string name;
  Result result;
  bool bothRan;
};

// What sets `result` apart from each of the `endings`, for the failure message.
std::string differences(const Result& result, const std::vector<Ending>& endings) {
  std::string text;
  for (const Ending& ending : endings) {
    std::vector<std::string> differs;
    if (result.first != ending.result.first) differs.push_back("the first program's outcome");
    if (result.second != ending.result.second) differs.push_back("the second program's outcome");
    for (const auto& [name, bytes] : ending.result.files)
      if (!result.files.contains(name) || result.files.at(name) != bytes) differs.push_back(name);
    for (const auto& [name, bytes] : result.files)
      if (!ending.result.files.contains(name)) differs.push_back(name + " (unexpected)");
    text += ending.name + ", but for";
    for (size_t k = 0; k < differs.size(); ++k) text += (k == 0 ? " " : ", ") + differs[k];
    text += "\n";
  }
  return text + "first: " + describe(result.first) + "\nsecond: " + describe(result.second);
}

// A kind of pair, with what its programs do when they run one after the other.
struct Pair {
  Pair(const Collection& collection, std::string name, Program first, Program second)
      : name(std::move(name)),
        first(std::move(first)),
        second(std::move(second)),
        firstEarlier(inOrder(collection, this->first, this->second)),
        secondEarlier(inOrder(collection, this->second, this->first)) {}

  // The ways a trial on `console` may end: both ran as if one after the other, or, when one of
  // them writes, one was refused.
  std::vector<Ending> endings(const Console& console) const {
    const InOrder& a = firstEarlier;
    const InOrder& b = secondEarlier;
    std::vector<Ending> ways{
        {"both ran, as first then second", {a.earlier, a.later, a.afterBoth}, true},
        {"both ran, as second then first", {b.later, b.earlier, b.afterBoth}, true},
    };
    if (!first.writes && !second.writes) return ways;
    ways.push_back({"first refused", {refused(first, console), b.earlier, b.afterEarlier}, false});
    ways.push_back({"second refused", {a.earlier, refused(second, console), a.afterEarlier}, false});
    return ways;
  }

  std::string name;
  Program first, second;
  InOrder firstEarlier, secondEarlier;
};

std::vector<Pair> pairsOf(const Collection& collection) {
  const Program console = collection.insertingConsole(0);
  const Program rebuild{FTINDEX_TOOL, {"rebuild"}, "", true};
  const Program check{FTINDEX_TOOL, {"check", "--deep"}, "", false};
  const Program query{FTINDEX_TOOL, {"query", kQueryWord}, "", false};
  std::vector<Pair> pairs;
  pairs.emplace_back(collection, "console+console", console, collection.insertingConsole(1));
  pairs.emplace_back(collection, "console+rebuild", console, rebuild);
  pairs.emplace_back(collection, "console+check", console, check);
  pairs.emplace_back(collection, "console+query", console, query);
  pairs.emplace_back(collection, "rebuild+rebuild", rebuild, rebuild);
  pairs.emplace_back(collection, "rebuild+query", rebuild, query);
  pairs.emplace_back(collection, "check+query", check, query);
  return pairs;
}

// Starts both programs of `pair` on `console` at the same moment and waits for both.
Result runTogether(const Console& console, const Pair& pair) {
  StartingGate gate;
  Started first = console.start(pair.first.script, pair.first.binary, pair.first.args, &gate);
  Started second = console.start(pair.second.script, pair.second.binary, pair.second.args, &gate);
  gate.open();
  Result result;
  result.first = first.wait();
  result.second = second.wait();
  result.files = filesIn(console);
  return result;
}

bool reportsDamage(const Outcome& outcome) {
  for (const std::string& text : {outcome.out, outcome.err})
    if (text.find("damaged") != std::string::npos || text.find("corrupted") != std::string::npos) return true;
  return false;
}

TEST(Contention, EveryPairStartedTogetherRunsInTurnOrIsRefused) {
  const Collection collection;
  const std::vector<Pair> pairs = pairsOf(collection);
  for (const Pair& pair : pairs)
    for (const Outcome& serial : {pair.firstEarlier.earlier, pair.firstEarlier.later, pair.secondEarlier.earlier,
                                  pair.secondEarlier.later})
      ASSERT_EQ(serial.status, 0) << pair.name << " one after the other: " << describe(serial);

  std::mt19937 random(20270115);
  std::uniform_int_distribution<size_t> pick(0, pairs.size() - 1);
  std::map<std::string, int> trialsOf;
  int refusals = 0, bothRan = 0;
  for (int trial = 0; trial < contentionTrials(); ++trial) {
    const Pair& pair = pairs[pick(random)];
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + pair.name);
    ++trialsOf[pair.name];
    const std::unique_ptr<Console> console = collection.database();
    const Result result = runTogether(*console, pair);
    EXPECT_FALSE(reportsDamage(result.first)) << describe(result.first);
    EXPECT_FALSE(reportsDamage(result.second)) << describe(result.second);

    const std::vector<Ending> endings = pair.endings(*console);
    const auto matched = std::find_if(endings.begin(), endings.end(),
                                      [&](const Ending& ending) { return ending.result == result; });
    ASSERT_TRUE(matched != endings.end()) << "neither in turn nor rightly refused; it is\n"
                                          << differences(result, endings);
    refusals += !matched->bothRan;
    bothRan += matched->bothRan;

    Outcome check = console->tool({"check", "--deep"});
    ASSERT_EQ(check.status, 0) << matched->name << "\n" << check.out << check.err;
    WordsFound found = findEveryWord(console->dir().path());
    ASSERT_EQ(found.lost, 0) << matched->name << ": " << found.firstMiss;
  }
  RecordProperty("trials", contentionTrials());
  for (const Pair& pair : pairs) RecordProperty(pair.name, trialsOf[pair.name]);
  RecordProperty("refused", refusals);
  RecordProperty("both_ran", bothRan);
}

}  // namespace
}  // namespace ftindex::testing
