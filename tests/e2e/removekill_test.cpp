// Kills during updates and removals: ftindex-tool add --update --prune, remove, rebuild and rebuild
// --compact are killed with SIGKILL at random moments (from a fixed seed) while a tree of files
// changes under them, on one database from the first run to the last, so that whatever a killed run
// leaves (a rebuild's new files among it) meets the runs after it. After each kill the console, run
// with "x", undoes an interrupted change, and then check --deep passes and every name holds what it
// held before the run or what the run was to give it: its document as it was, or as the file now is
// (or none, where the file is gone or the name was removed); a compaction leaves every name as it
// was. A replacement is one transaction, so a name never loses its document to a kill; a removal
// that was done never comes back.
//
// FTINDEX_REMOVE_KILL_TRIALS sets the number of runs (10 unless set; scripts/remove-soak.sh runs
// many).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "db/database.h"
#include "e2e/harness.h"
#include "support/madeupwords.h"

namespace ftindex::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kNames = 60;  // the names the tree's files may have

int trials() { return trialsFromEnvironment("FTINDEX_REMOVE_KILL_TRIALS", 10); }

// The text of version `version` of a file: words of three syllables, some repeating often.
std::string textOf(uint32_t version) {
  std::string text;
  uint32_t state = 7000 + version;
  for (int w = 0; w < 40; ++w) {
    state = state * 1103515245 + 12345;
    text += madeUpWord((state >> 8) % (w % 2 ? 300 : 20000), 3);
    text += w % 8 == 7 ? ".\n" : " ";
  }
  return text;
}

// What the database holds: the text of the live document of each name, and the documents removed.
struct Held {
  std::map<std::string, std::vector<std::string>> texts;  // by name, ascending by document
  std::set<TEXTPTR> removed;
};

Held heldIn(const std::string& dir) {
  Held held;
  Database db;
  const Status opened = dbopenReadOnly(db, dir);
  EXPECT_TRUE(opened.ok()) << opened.toString();
  if (!opened.ok()) return held;
  const DocumentNames names(db.names());
  for (const DocumentRecord& record : names.liveDocuments())
    held.texts[record.name].push_back(std::string(documentText(db.text(), record.document).value_or("?")));
  for (const StoredRecord& stored : names.records())
    if (stored.type == RecordType::Removed) held.removed.insert(stored.record.document);
  dbclose(db);
  return held;
}

// The text of each file of the directory `top` (an absolute name without symbolic links), by its
// name.
std::map<std::string, std::vector<std::string>> treeTexts(const std::string& top) {
  std::map<std::string, std::vector<std::string>> texts;
  for (const auto& entry : fs::directory_iterator(top)) {
    std::ifstream in(entry.path(), std::ios::binary);
    texts[entry.path().string()].push_back(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return texts;
}

std::vector<std::string> textsOf(const std::map<std::string, std::vector<std::string>>& texts,
                                 const std::string& name) {
  const auto found = texts.find(name);
  return found == texts.end() ? std::vector<std::string>{} : found->second;
}

// What a soak counts over its runs.
struct Tally {
  int trials = 0, killed = 0, undone = 0, passed = 0, lost = 0, back = 0;

  // Records the counts as the test's properties, each name after `prefix`.
  void record(const std::string& prefix) const {
    for (const auto& [name, count] : {std::pair{"trials", trials}, {"kills", killed}, {"undone", undone},
                                      {"lost", lost}, {"back", back}, {"passed", passed}, {"failed", trials - passed}})
      ::testing::Test::RecordProperty(prefix + name, count);
    // A few runs on a loaded machine may all end before their kills; a soak's many may not.
    if (trials >= 100) {
      EXPECT_GT(killed, 0);
    }
  }
};

// What the next writer, the console's "x", and check --deep make of the database of `db` after a
// run that may have been killed: true when check passed; a change undone is counted.
bool undoneAndChecked(const Console& db, Tally& tally) {
  const Outcome next = db.run("x\n");
  EXPECT_EQ(next.status, 0) << next.out << next.err;
  tally.undone += next.err.find("undid an interrupted change") != std::string::npos;
  const Outcome check = db.tool({"check", "--deep"});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  return check.status == 0;
}

// True when every document `before` marks removed is still removed `now`, each that came back
// counted and named. A compaction drops the records of the removed documents with them, so it
// is not asked.
bool noneBack(const Held& before, const Held& now, bool compacts, Tally& tally) {
  if (compacts) return true;
  bool none = true;
  for (const TEXTPTR removed : before.removed)
    if (!now.removed.contains(removed)) {
      ++tally.back;
      none = false;
      ADD_FAILURE() << "the document at " << removed << " came back";
    }
  return none;
}

TEST(RemoveKill, EveryKilledUpdateOrRemovalIsUndoneOrWhole) {
  TempDir tree;
  const std::string top = fs::canonical(tree.path()).string();
  const auto name = [&](int k) { return "f" + std::to_string(k); };
  uint32_t version = 0;
  for (int k = 0; k < kNames; k += 2) tree.write(name(k), textOf(version++));
  Console db("128 1.5\n");
  // Each kill falls within the time the last run that ended by itself took, so that about half
  // the runs are killed however loaded the machine is (a first add timed under a heavy load and
  // quick runs after it would otherwise all end before their kills).
  const auto timed = [&](const std::vector<std::string>& args, useconds_t& took) {
    const auto start = std::chrono::steady_clock::now();
    Outcome run = db.tool(args);
    took = static_cast<useconds_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    return run;
  };
  useconds_t span = 0;
  ASSERT_EQ(timed({"add", top}, span).status, 0);

  std::mt19937 random(20261225);
  std::uniform_int_distribution<int> anyName(0, kNames - 1);
  Tally tally{.trials = trials()};
  for (int trial = 0; trial < tally.trials; ++trial) {
    SCOPED_TRACE("run " + std::to_string(trial));
    const Held before = heldIn(db.dir().path());
    // Every third run removes names, every fifth rebuilds (compacting every other time); the
    // others change the tree and bring the database up to it.
    std::vector<std::string> args;
    std::set<std::string> targets;
    if (trial % 5 == 4) {
      args = trial % 10 == 4 ? std::vector<std::string>{"rebuild", "--compact"} : std::vector<std::string>{"rebuild"};
    } else if (trial % 3 == 2) {
      args = {"remove"};
      for (int n = 0; n < 3; ++n) targets.insert(top + "/" + name(anyName(random)));
      args.insert(args.end(), targets.begin(), targets.end());
    } else {
      for (int n = 0; n < 6; ++n) {
        const std::string file = name(anyName(random));
        if (n % 3 == 2 && tree.exists(file))
          fs::remove(tree.file(file));
        else
          tree.write(file, textOf(version++));
      }
      args = {"add", "--update", "--prune", top};
    }
    const auto after = treeTexts(top);
    db.killAfter(std::uniform_int_distribution<useconds_t>(1, span + 1)(random));
    useconds_t took = 0;
    const Outcome run = timed(args, took);
    db.killAfter(0);
    ASSERT_TRUE(run.status <= 1 || run.status == 128 + SIGKILL) << run.status << run.err;
    tally.killed += run.status == 128 + SIGKILL;
    if (run.status != 128 + SIGKILL) span = took;
    bool sound = undoneAndChecked(db, tally);

    const Held now = heldIn(db.dir().path());
    std::set<std::string> names;
    for (const Held* held : {&before, &now})
      for (const auto& [name, texts] : held->texts) names.insert(name);
    for (const auto& [file, texts] : after) names.insert(file);
    const bool compacts = args[0] == "rebuild";
    for (const std::string& held : names) {
      const std::vector<std::string> was = textsOf(before.texts, held), is = textsOf(now.texts, held);
      const std::vector<std::string> meant = compacts               ? was
                                             : args[0] == "remove" ? (targets.contains(held) ? std::vector<std::string>{} : was)
                                                                   : textsOf(after, held);
      if (is == was || is == meant) continue;
      sound = false;
      tally.lost += !was.empty() && is.empty();
      ADD_FAILURE() << held << " holds " << is.size() << " documents, " << (is == meant ? "" : "not those meant");
    }
    // What a compaction may not bring back shows by name above.
    sound = noneBack(before, now, compacts, tally) && sound;
    tally.passed += sound;
  }
  tally.record("");
}

// The names of the `n` live documents of `dir` that come first in TEXTFILE: those at the front of
// every posting list.
std::vector<std::string> earliestLive(const std::string& dir, size_t n) {
  Database db;
  EXPECT_TRUE(dbopenReadOnly(db, dir).ok());
  std::vector<std::string> names;
  for (const DocumentRecord& record : DocumentNames(db.names()).liveDocuments()) {
    if (names.size() == n) break;
    names.push_back(record.name);
  }
  return names;
}

// Kills of removals from posting lists of more than 10,000 entries, each of which moves most of
// its list down: ftindex-tool remove of 600 documents at a time from the front of the lists (so
// that much of a run is spent in removals, and many kills land in one), killed at random moments,
// with runs of add --update (which adds the removed files again, at the lists' ends, and is let
// run to its end), rebuild and rebuild --compact among them. After each run, as above, the console's "x" and check --deep: no
// document lost, none removed coming back, each removal whole or not made.
TEST(RemoveKill, EveryKilledRemovalFromLongListsIsUndoneOrWhole) {
  constexpr int kFiles = 12'000;
  TempDir tree;
  const std::string top = fs::canonical(tree.path()).string();
  const auto file = [&](int k) { return top + "/f" + std::to_string(k); };
  for (int k = 0; k < kFiles; ++k) tree.write("f" + std::to_string(k), "alpha beta gamma w" + std::to_string(k % 89) + "\n");
  Console db("256 1.5\n");
  ASSERT_EQ(db.tool({"add", "-q", top}).status, 0);
  std::mt19937 random(20270104);
  useconds_t span = 20'000;
  Tally tally{.trials = trialsFromEnvironment("FTINDEX_LONG_LIST_KILL_TRIALS", 6)};
  for (int trial = 0; trial < tally.trials; ++trial) {
    SCOPED_TRACE("run " + std::to_string(trial));
    const Held before = heldIn(db.dir().path());
    std::vector<std::string> args{"remove"};
    std::set<std::string> targets;
    // Removals and additions take turns, so that killed runs of either leave documents for the
    // next removal; every tenth run rebuilds instead.
    std::vector<std::string> early = trial % 2 == 0 ? earliestLive(db.dir().path(), 1000) : std::vector<std::string>{};
    if (trial % 10 == 9) {
      args = trial % 20 == 19 ? std::vector<std::string>{"rebuild", "--compact"} : std::vector<std::string>{"rebuild"};
    } else if (early.empty()) {
      args = {"add", "-q", "--update", top};
    } else {
      std::shuffle(early.begin(), early.end(), random);
      targets.insert(early.begin(), early.begin() + std::min<size_t>(600, early.size()));
      args.insert(args.end(), targets.begin(), targets.end());
    }
    // Additions run whole, so that the lists stay long for the removals to come.
    db.killAfter(args[0] == "add" ? 0 : std::uniform_int_distribution<useconds_t>(1, span + 1)(random));
    const auto start = std::chrono::steady_clock::now();
    const Outcome run = db.tool(args);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    db.killAfter(0);
    ASSERT_TRUE(run.status <= 1 || run.status == 128 + SIGKILL) << run.status << run.err;
    tally.killed += run.status == 128 + SIGKILL;
    if (run.status != 128 + SIGKILL && args[0] == "remove") span = static_cast<useconds_t>(took.count());
    bool sound = undoneAndChecked(db, tally);
    const Held now = heldIn(db.dir().path());
    for (int k = 0; k < kFiles; ++k) {
      const std::vector<std::string> was = textsOf(before.texts, file(k)), is = textsOf(now.texts, file(k));
      const bool removable = targets.contains(file(k)) && is.empty();
      const bool added = args[0] == "add" && was.empty() && is.size() == 1;
      if (is == was || removable || added) continue;
      sound = false;
      tally.lost += !was.empty() && is.empty();
      ADD_FAILURE() << file(k) << " holds " << is.size() << " documents where it held " << was.size();
    }
    sound = noneBack(before, now, args.size() == 2 && args[1] == "--compact", tally) && sound;
    tally.passed += sound;
  }
  tally.record("long_list_");
}

}  // namespace
}  // namespace ftindex::testing
