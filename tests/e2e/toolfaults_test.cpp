// Every write of ftindex-tool's writers, failed and stopped at, from outside: in a build with
// FTINDEX_FAULT_INJECTION the tool takes FTINDEX_FAULT_WRITE from its environment. For each
// writer, on a fresh copy of a small database for every N from the first write to its last, the
// N-th write fails (as a full disk) or the process stops just before it (as a crash):
// - a failure exits with 2 and leaves the database as after the transactions that finished before
//   it, exactly those that the tool's summary line counts; one in DOCWORDS's own write is said,
//   exits with 0 and leaves the rest as after the command;
// - after a stop (kCrashStatus) the console's "x", the next writer, leaves the database as before
//   the interrupted transaction or as after it, and check --deep finds nothing wrong; a rebuild
//   leaves the old index untouched until it records its renames (RENAMES), and from then on the
//   next writer completes them, after a failure too; no new file of a rebuild outlasts the next
//   writer.
// "As after k transactions" is what the command's first k transactions, run alone on another copy,
// leave. What a stop leaves that no writer clears away (withoutLeftovers) is passed over.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "e2e/harness.h"
#include "support/compressed.h"
#include "util/fault.h"

namespace ftindex::testing {
namespace {

#ifdef FTINDEX_FAULT_INJECTION

namespace fs = std::filesystem;

using Args = std::vector<std::string>;
using Files = std::map<std::string, std::string>;  // a database's files by name

// Small pages and shared words: leaves split and posting lists move among the writes.
// Two of them in the forms add reads: an HTML page, whose text and title are made of it, and a
// compressed file, which is expanded; so the writes of a made text and of a Title record are met
// too.
const std::map<std::string, std::string> kTexts = {
    {"a", "Owls hunt mice at night.\n"},
    {"b", "The fox jumps over the lazy dog.\n"},
    {"c", "The lazy dog sleeps; owls watch mice.\n"},
    {"d", "<html><head><title>Foxes</title></head><body><p>Foxes and owls hunt rabbits.</p></body></html>\n"},
    {"e", compressed(Compression::Gzip, "Rabbits dig burrows; owls hunt mice.\n")},
};

// DOCWORDS begins with TEXTFILE's device and inode, those of each copy's own, and their crc32c.
constexpr size_t kDocWordsHeader = 28;

// The files of the database in `db`. CHANGES is left out: every transaction raises its count,
// undone or not, so that other programs look again. DOCWORDS is kept from its records on.
Files filesOf(const Console& db) {
  Files files;
  for (const fs::directory_entry& entry : fs::directory_iterator(db.dir().path())) {
    const std::string name = entry.path().filename().string();
    if (name == "CHANGES") continue;
    const std::string bytes = db.file(name);
    files[name] = name == "DOCWORDS" ? bytes.substr(std::min(bytes.size(), kDocWordsHeader)) : bytes;
  }
  return files;
}

// `files` but DOCWORDS, a cache of what TEXTFILE holds that a writer refreshes after its
// transactions.
Files withoutDocWords(Files files) {
  files.erase("DOCWORDS");
  return files;
}

std::string docWordsOf(const Files& files) { return files.contains("DOCWORDS") ? files.at("DOCWORDS") : ""; }

// What a stopped writer leaves that the next writer does not clear away: the new files of a
// rebuild stopped before its renames, and the DOCWORDS that add had begun to write. Nothing removes
// them until the next rebuild, or the next refresh of DOCWORDS, writes them again.
Files withoutLeftovers(Files files) {
  std::erase_if(files, [](const auto& file) { return file.first == "DOCWORDS.new"; });
  return files;
}

// The files of a rebuild under way: its new files and the record of its renames.
Files withoutNewFiles(Files files) {
  std::erase_if(files, [](const auto& file) {
    return file.first.ends_with(".rebuild") || file.first.starts_with("RENAMES");
  });
  return files;
}

// True when a rebuild had recorded its renames: the next writer completes them.
bool placing(const Files& files) { return files.contains("RENAMES"); }

// The names of the files that differ between `a` and `b`, for a failure's message.
std::string differing(const Files& a, const Files& b) {
  std::set<std::string> names;
  for (const Files* one : {&a, &b})
    for (const auto& [name, bytes] : *one)
      if (!a.contains(name) || !b.contains(name) || a.at(name) != b.at(name)) names.insert(name);
  std::string list;
  for (const std::string& name : names) list += " " + name;
  return list;
}

void copyDatabase(const Console& from, const Console& to) {
  for (const fs::directory_entry& entry : fs::directory_iterator(from.dir().path()))
    fs::copy_file(entry.path(), to.dir().file(entry.path().filename().string()),
                  fs::copy_options::overwrite_existing);
}

// The transactions a writer's summary line counts as done: the documents added, replaced and
// removed.
size_t transactionsDone(const std::string& out) {
  size_t done = 0;
  for (const char* counted : {"added ", "replaced ", "removed "})
    if (const size_t at = out.find(counted); at != std::string::npos)
      done += std::stoul(out.substr(at + std::strlen(counted)));
  return done;
}

struct Writer {
  const char* name;
  std::vector<Args> made;                   // what makes the database the command finds
  void (*changeTree)(const TempDir& tree);  // what happens to the files meanwhile, if anything
  Args command;
  std::vector<Args> transactions;  // the command's first transaction, first two, ..., all
  bool untouchedUntilRenames = false;
};

// In the arguments, "@" stands for the directory of the files and "@x" for its file x.
const Writer kWriters[] = {
    {"Add", {{"add", "@a", "@b", "@c"}},
     [](const TempDir& tree) {
       for (const char* name : {"d", "e"}) tree.write(name, kTexts.at(name));
     },
     {"add", "@d", "@e"}, {{"add", "@d"}, {"add", "@d", "@e"}}},
    {"UpdateAndPrune", {{"add", "@"}},
     [](const TempDir& tree) {
       tree.write("b", kTexts.at("e"));
       fs::remove(tree.file("c"));
     },
     {"add", "--update", "--prune", "@"}, {{"add", "--update", "@"}, {"add", "--update", "--prune", "@"}}},
    {"Remove", {{"add", "@"}}, nullptr, {"remove", "@a", "@b"}, {{"remove", "@a"}, {"remove", "@a", "@b"}}},
    {"Rebuild", {{"add", "@"}, {"remove", "@b"}}, nullptr, {"rebuild"}, {{"rebuild"}}, true},
    {"RebuildCompact", {{"add", "@"}, {"remove", "@b"}}, nullptr, {"rebuild", "--compact"}, {{"rebuild", "--compact"}},
     true},
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

class ToolWriteFaults : public ::testing::TestWithParam<Writer> {
 protected:
  void SetUp() override {
    const Writer& writer = GetParam();
    for (const char* name : {"a", "b", "c"}) tree_.write(name, kTexts.at(name));
    for (const Args& made : writer.made) ASSERT_EQ(base_.tool(resolved(made)).status, 0);
    if (writer.changeTree) writer.changeTree(tree_);
    after_.push_back(filesOf(base_));
    for (const Args& prefix : writer.transactions) {
      Console done("");
      copyDatabase(base_, done);
      ASSERT_EQ(done.tool(resolved(prefix)).status, 0);
      after_.push_back(filesOf(done));
    }
  }

  Args resolved(const Args& args) const {
    Args paths;
    for (const std::string& arg : args)
      paths.push_back(arg == "@" ? tree_.path() : arg.starts_with("@") ? tree_.file(arg.substr(1)) : arg);
    return paths;
  }

  // The database copied afresh, the command run on it with write `n` taking `action`.
  std::unique_ptr<Console> runWithFault(uint64_t n, const char* action, Outcome& run) const {
    auto db = std::make_unique<Console>("");
    copyDatabase(base_, *db);
    ::setenv("FTINDEX_FAULT_WRITE", (std::to_string(n) + action).c_str(), 1);
    run = db->tool(resolved(GetParam().command));
    ::unsetenv("FTINDEX_FAULT_WRITE");
    return db;
  }

  bool asAfter(const Files& files, size_t transactions) const {
    return transactions < after_.size() && withoutDocWords(files) == withoutDocWords(after_[transactions]);
  }

  // Fails write `n`; returns the transactions done before it.
  size_t failAt(uint64_t n) const {
    Outcome run;
    const std::unique_ptr<Console> db = runWithFault(n, ":fail", run);
    const Files files = filesOf(*db);
    // A failed sync of a rebuild's directory goes unsaid, as the system's own would: the rest is
    // as after the command.
    if (run.status == 0 && run.err.empty()) {
      EXPECT_TRUE(GetParam().untouchedUntilRenames);
      EXPECT_TRUE(files == after_.back());
      return after_.size() - 1;
    }
    if (run.status == 0) {  // DOCWORDS's write: the rest is as after the command
      EXPECT_NE(run.err.find("DOCWORDS not brought up to date"), std::string::npos) << run.err;
      EXPECT_TRUE(asAfter(files, after_.size() - 1));
      EXPECT_EQ(docWordsOf(files), docWordsOf(after_.front()));
      return after_.size() - 1;
    }
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(": No space left on device\n"), std::string::npos) << run.err;
    if (GetParam().untouchedUntilRenames && placing(files)) {
      EXPECT_EQ(db->run("x\n").status, 0);
      EXPECT_TRUE(asAfter(withoutLeftovers(filesOf(*db)), after_.size() - 1)) << "the renames completed";
      return after_.size() - 1;
    }
    const size_t done = transactionsDone(run.out);
    EXPECT_TRUE(done < after_.size() && files == after_[done]) << "transactions done: " << done << "\n" << run.out;
    return done;
  }

  // `db` was stopped at a write after `done` transactions: the next writer leaves it whole.
  void expectWholeAfterStop(const Console& db, size_t done) const {
    if (GetParam().untouchedUntilRenames && !placing(filesOf(db))) {
      const Files index = withoutLeftovers(withoutNewFiles(filesOf(db)));
      EXPECT_TRUE(asAfter(index, 0) || asAfter(index, after_.size() - 1)) << "the old index, untouched";
    }
    const Outcome next = db.run("x\n");
    EXPECT_EQ(next.status, 0) << next.err;
    const Files files = withoutLeftovers(filesOf(db));
    EXPECT_TRUE(asAfter(files, done) || asAfter(files, done + 1))
        << "transactions done before: " << done << "; differing:"
        << differing(withoutDocWords(files), withoutDocWords(after_[done]));
    EXPECT_EQ(docWordsOf(files), docWordsOf(after_.front()));
    const Outcome check = db.tool({"check", "--deep"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
  }

  TempDir tree_;
  Console base_{"96 1.5\n"};
  std::vector<Files> after_;  // after_[k]: the database as after the command's first k transactions
};

TEST_P(ToolWriteFaults, EveryFailedOrStoppedWriteLeavesWholeTransactions) {
  uint64_t n = 1;
  size_t done = 0;
  std::vector<bool> failedWithin(after_.size() - 1);  // a write of each transaction failed
  for (;; ++n) {
    SCOPED_TRACE("write " + std::to_string(n));
    Outcome stopped;
    const std::unique_ptr<Console> db = runWithFault(n, ":exit", stopped);
    // Past the command's last write nothing stops it: it runs to its end as without the hook.
    if (stopped.status != io::fault::kCrashStatus) {
      EXPECT_EQ(stopped.status, 0) << stopped.err;
      EXPECT_TRUE(filesOf(*db) == after_.back());
      break;
    }
    const size_t failedAfter = failAt(n);
    EXPECT_GE(failedAfter, done) << "transactions finished do not come undone at a later write";
    done = failedAfter;
    if (done < failedWithin.size()) failedWithin[done] = true;
    expectWholeAfterStop(*db, done);
    if (HasFailure()) break;
  }
  RecordProperty("writes", static_cast<int>(n - 1));
  EXPECT_GT(n, 20u) << "the tool honours FTINDEX_FAULT_WRITE";
  EXPECT_EQ(failedWithin, std::vector<bool>(after_.size() - 1, true));
}

INSTANTIATE_TEST_SUITE_P(Writers, ToolWriteFaults, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

}  // namespace
}  // namespace ftindex::testing
