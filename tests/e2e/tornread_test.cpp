// Torn reads: random pairs and triples of writers (a console inserting documents with `i`,
// ftindex-tool add, remove and rebuild) and readers (a console's s, S and P, query --keys, a
// ranked query and stats) started at the same moment on one database. Every writer changes one
// document at a time, so the states the database may pass through are known: those after some
// prefix of each writer's documents. Every answer of a reader must be that of one such state,
// built beforehand in a directory of its own by the same programs, never a mixture; the commands
// of one console must see states that never go backwards; after the trial the database holds every
// writer's documents, passes check --deep and finds every word.
//
// FTINDEX_TORNREAD_TRIALS sets the number of trials (20 unless set; scripts/tornread-soak.sh runs
// many).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "e2e/harness.h"
#include "support/findwords.h"
#include "support/madeupwords.h"

namespace ftindex::testing {
namespace {

constexpr int kInitialDocuments = 12;
constexpr int kDocumentsPerWriter = 4;
constexpr int kInsertingWriters = 4;  // two consoles and two adds, each with documents of its own
constexpr int kAllDocuments = kInitialDocuments + kInsertingWriters * kDocumentsPerWriter;

// Every document holds the word the readers ask for, so each one changes their answers, and a
// word of its own, so that `s` of that word tells whether it is there.
const std::string kQueryWord = madeUpWord(0, 3);

std::string ownWord(int k) { return madeUpWord(k, 4) + "z"; }

std::string documentText(int k) { return madeUpDocument(kQueryWord + " " + ownWord(k), 7000 + k, 2, 30, 200); }

int tornReadTrials() { return trialsFromEnvironment("FTINDEX_TORNREAD_TRIALS", 20); }

// The live documents of a state, a bit per document.
using Documents = uint64_t;
constexpr Documents kInitialSet = (Documents{1} << kInitialDocuments) - 1;

enum class Reader { Console, Keys, Ranked, Stats };

// A program of a trial: what it runs and reads, and, for a writer, the documents it inserts or
// removes, one at a time and in this order.
struct Program {
  std::string name;
  std::string binary;
  std::vector<std::string> args;
  std::string script;
  std::optional<Reader> reader;
  std::vector<int> changes;
  bool inserts = false;
};

// Document texts of an answer in the order of their text, so that an answer does not depend on
// the order in which the documents were inserted (which the offsets and the numbers show).
std::string sortedBlocks(const std::vector<std::string>& blocks, size_t headerLines) {
  std::vector<std::string> sorted = blocks;
  std::sort(sorted.begin(), sorted.end());
  std::string text = "blocks of " + std::to_string(headerLines) + ":\n";
  for (const std::string& block : sorted) text += block + "\x1e";
  return text;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A console command's answer: the documents of S apart from their numbers.
std::string consoleAnswer(const std::string& piece) {
  std::vector<std::string> blocks{""};
  for (const std::string& line : linesOf(piece)) {
    if (line.starts_with("-------document #")) blocks.emplace_back();
    else blocks.back() += line + "\n";
  }
  const std::string before = blocks.front();
  blocks.erase(blocks.begin());
  // The list ends with a newline of its own, after whichever document came last.
  for (std::string& block : blocks)
    while (block.ends_with("\n\n")) block.pop_back();
  return before + sortedBlocks(blocks, 0);
}

// query's lines without the offsets; --keys prints a line a document, the ranked query two.
std::string toolAnswer(const std::string& out, size_t linesPerDocument) {
  std::vector<std::string> blocks;
  const std::vector<std::string> lines = linesOf(out);
  for (size_t k = 0; k < lines.size(); ++k) {
    if (k % linesPerDocument == 0) blocks.push_back(lines[k].substr(lines[k].find('\t')));
    else blocks.back() += "\n" + lines[k];
  }
  return sortedBlocks(blocks, linesPerDocument);
}

// The lines of stats that depend on the documents alone, not on how the files were built.
std::string statsAnswer(const std::string& out) {
  std::string answer;
  for (const std::string& line : linesOf(out))
    for (const char* field : {"keys:", "documents:", "named documents:", "postings:"})
      if (line.starts_with(field)) answer += line + "\n";
  return answer;
}

// What a reader answered, a string per command, or why it can't be read.
std::vector<std::string> answersOf(Reader reader, const Outcome& outcome) {
  switch (reader) {
    case Reader::Console: {
      std::vector<std::string> pieces = piecesAfter(outcome.out, kMenu);
      if (!pieces.empty()) pieces.pop_back();  // x
      for (std::string& piece : pieces) piece = consoleAnswer(piece);
      return pieces;
    }
    case Reader::Keys: return {toolAnswer(outcome.out, 1)};
    case Reader::Ranked: return {toolAnswer(outcome.out, 2)};
    case Reader::Stats: return {statsAnswer(outcome.out)};
  }
  return {};
}

bool reportsDamage(const Outcome& outcome) {
  for (const std::string& text : {outcome.out, outcome.err})
    if (text.find("damaged") != std::string::npos || text.find("corrupted") != std::string::npos) return true;
  return false;
}

std::string describe(const Outcome& outcome) {
  return "status " + std::to_string(outcome.status) + ", stderr \"" + outcome.err + "\", stdout ending \"" +
         outcome.out.substr(outcome.out.size() > 300 ? outcome.out.size() - 300 : 0) + "\"";
}

// The documents, the database every trial starts from, and the answers of every reader in every
// state that a trial needs, built once in a directory of their own.
class Collection {
 public:
  Collection() {
    for (int k = 0; k < kAllDocuments; ++k) documents_.write(name(k), documentText(k));
    std::vector<std::string> initial{"add"};
    for (int k = 0; k < kInitialDocuments; ++k) initial.push_back(path(k));
    Console console;
    if (console.tool(initial).status != 0) throw std::runtime_error("cannot make the initial database");
    for (const auto& entry : std::filesystem::directory_iterator(console.dir().path()))
      initial_[entry.path().filename().string()] = console.file(entry.path().filename().string());
  }

  std::string path(int k) const { return documents_.file(name(k)); }

  // A fresh copy of the initial database.
  std::unique_ptr<Console> database() const {
    auto console = std::make_unique<Console>("");
    for (const auto& [file, bytes] : initial_) console->write(file, bytes);
    return console;
  }

  // The answers of `reader` in the state of the database that holds `documents`.
  const std::vector<std::string>& answers(Documents documents, Reader reader, const Program& program) {
    auto& answers = answers_[documents];
    if (!answers.contains(reader)) {
      const Outcome outcome = stateWith(documents).run(program.script, program.binary, program.args);
      if (outcome.status != 0)
        throw std::runtime_error(program.name + " fails alone: " + describe(outcome));
      answers[reader] = answersOf(reader, outcome);
    }
    return answers[reader];
  }

 private:
  static std::string name(int k) { return "doc" + std::to_string(k); }

  // The database of `documents`: the initial one, the others added, the missing ones removed.
  Console& stateWith(Documents documents) {
    auto& state = states_[documents];
    if (state) return *state;
    state = database();
    std::vector<std::string> add{"add"}, remove{"remove"};
    for (int k = 0; k < kAllDocuments; ++k) {
      const bool live = documents >> k & 1;
      if (k >= kInitialDocuments && live) add.push_back(path(k));
      if (k < kInitialDocuments && !live) remove.push_back(path(k));
    }
    for (const auto& args : {add, remove})
      if (args.size() > 1 && state->tool(args).status != 0) throw std::runtime_error("cannot build a state");
    return *state;
  }

  TempDir documents_;
  std::map<std::string, std::string> initial_;
  std::map<Documents, std::unique_ptr<Console>> states_;
  std::map<Documents, std::map<Reader, std::vector<std::string>>> answers_;
};

std::vector<Program> programsOf(const Collection& collection) {
  std::vector<Program> programs;
  auto documentsOf = [](int first) {
    std::vector<int> documents;
    for (int k = 0; k < kDocumentsPerWriter; ++k) documents.push_back(first + k);
    return documents;
  };
  for (int set = 0; set < kInsertingWriters; ++set) {
    const std::vector<int> documents = documentsOf(kInitialDocuments + set * kDocumentsPerWriter);
    Program writer{set < 2 ? "console-i" : "add", FTINDEX_TOOL, {}, "", std::nullopt, documents, true};
    if (set < 2) {
      writer.binary = FTINDEX_BINARY;
      for (int k : documents) writer.script += "i " + collection.path(k) + "\n";
      writer.script += "x\n";
    } else {
      writer.args = {"add"};
      for (int k : documents) writer.args.push_back(collection.path(k));
    }
    programs.push_back(writer);
  }
  for (int set = 0; set < 2; ++set) {
    Program remove{"remove", FTINDEX_TOOL, {"remove"}, "", std::nullopt, documentsOf(set * kDocumentsPerWriter)};
    for (int k : remove.changes) remove.args.push_back(collection.path(k));
    programs.push_back(remove);
  }
  programs.push_back({"rebuild", FTINDEX_TOOL, {"rebuild"}, "", std::nullopt, {}});

  // The console asks again and again, so that its commands may fall on either side of a change.
  std::string script;
  for (int round = 0; round < 6; ++round)
    script += "S " + kQueryWord + "\nP\ns " + ownWord(kInitialDocuments + round) + "\ns " + ownWord(round) + "\n";
  programs.push_back({"console-sSP", FTINDEX_BINARY, {}, script + "x\n", Reader::Console, {}});
  programs.push_back({"query-keys", FTINDEX_TOOL, {"query", "--keys", kQueryWord}, "", Reader::Keys, {}});
  programs.push_back({"query", FTINDEX_TOOL, {"query", "--limit", "0", kQueryWord}, "", Reader::Ranked, {}});
  programs.push_back({"stats", FTINDEX_TOOL, {"stats"}, "", Reader::Stats, {}});
  return programs;
}

// How far each writer of a trial that changes documents has got.
using Progress = std::vector<int>;

// Every state a trial may pass through.
std::vector<Progress> everyProgress(size_t writers) {
  std::vector<Progress> all{Progress(writers, 0)};
  for (size_t w = 0; w < writers; ++w) {
    std::vector<Progress> longer;
    for (const Progress& progress : all)
      for (int done = 0; done <= kDocumentsPerWriter; ++done) {
        longer.push_back(progress);
        longer.back()[w] = done;
      }
    all = longer;
  }
  return all;
}

bool notBefore(const Progress& later, const Progress& earlier) {
  for (size_t w = 0; w < later.size(); ++w)
    if (later[w] < earlier[w]) return false;
  return true;
}

struct Trial {
  std::vector<const Program*> programs;
  std::vector<const Program*> writers;  // those that change documents

  Documents documentsAt(const Progress& progress) const {
    Documents documents = kInitialSet;
    for (size_t w = 0; w < writers.size(); ++w)
      for (int k = 0; k < progress[w]; ++k) {
        const Documents bit = Documents{1} << writers[w]->changes[k];
        documents = writers[w]->inserts ? documents | bit : documents & ~bit;
      }
    return documents;
  }

  std::string name() const {
    std::string text;
    for (const Program* program : programs) text += (text.empty() ? "" : "+") + program->name;
    return text;
  }
};

Trial pickTrial(const std::vector<Program>& programs, std::mt19937& random) {
  const size_t size = std::uniform_int_distribution<size_t>(2, 3)(random);
  for (;;) {
    std::vector<size_t> picked(programs.size());
    for (size_t k = 0; k < picked.size(); ++k) picked[k] = k;
    std::shuffle(picked.begin(), picked.end(), random);
    picked.resize(size);
    Trial trial;
    bool reads = false, writes = false;
    for (size_t k : picked) {
      const Program& program = programs[k];
      trial.programs.push_back(&program);
      reads |= program.reader.has_value();
      writes |= !program.reader.has_value();
      if (!program.changes.empty()) trial.writers.push_back(&program);
    }
    if (reads && writes) return trial;
  }
}

// What a reader's answers tell: whether each was that of some state, in an order that never goes
// back, and whether one was of a state neither before nor after every writer.
struct Reading {
  std::string tornAt;  // the first answer of no state, or of one earlier than before; "" if none
  bool sawIntermediate = false;
};

Reading readingOf(Collection& collection, const Trial& trial, const Program& reader,
                  const std::vector<std::string>& answers) {
  const std::vector<Progress> all = everyProgress(trial.writers.size());
  const Progress finished(trial.writers.size(), kDocumentsPerWriter);
  Reading reading;
  std::vector<Progress> possible{Progress(trial.writers.size(), 0)};
  if (answers.empty()) reading.tornAt = "no answer at all";
  for (size_t a = 0; a < answers.size() && reading.tornAt.empty(); ++a) {
    std::vector<Progress> next;
    bool endpoint = false;
    for (const Progress& progress : all) {
      const auto& expected = collection.answers(trial.documentsAt(progress), *reader.reader, reader);
      if (a >= expected.size() || expected[a] != answers[a]) continue;
      if (!std::any_of(possible.begin(), possible.end(),
                       [&](const Progress& earlier) { return notBefore(progress, earlier); }))
        continue;
      next.push_back(progress);
      endpoint |= progress == finished || progress == Progress(trial.writers.size(), 0);
    }
    if (next.empty()) reading.tornAt = "answer " + std::to_string(a + 1) + ":\n" + answers[a];
    reading.sawIntermediate |= !endpoint;
    possible = next;
  }
  return reading;
}

TEST(TornRead, EveryAnswerBesideWritersIsThatOfOneStateOfTheirDocuments) {
  Collection collection;
  const std::vector<Program> programs = programsOf(collection);
  std::mt19937 random(20261226);
  int pairs = 0, triples = 0, readers = 0, intermediate = 0, failures = 0;
  for (int trial = 0; trial < tornReadTrials(); ++trial) {
    const Trial picked = pickTrial(programs, random);
    SCOPED_TRACE("trial " + std::to_string(trial) + ": " + picked.name());
    (picked.programs.size() == 2 ? pairs : triples)++;
    const std::unique_ptr<Console> console = collection.database();
    std::vector<Outcome> outcomes;
    {
      StartingGate gate;
      std::vector<std::unique_ptr<Started>> started;
      for (const Program* program : picked.programs)
        started.emplace_back(new Started(console->start(program->script, program->binary, program->args, &gate)));
      gate.open();
      for (auto& program : started) outcomes.push_back(program->wait());
    }
    bool failed = false;
    for (size_t p = 0; p < picked.programs.size(); ++p) {
      const Program& program = *picked.programs[p];
      if (reportsDamage(outcomes[p]) || outcomes[p].status != 0) {
        ADD_FAILURE() << program.name << ": " << describe(outcomes[p]);
        failed = true;
      }
      if (!program.reader) continue;
      ++readers;
      const Reading reading = readingOf(collection, picked, program, answersOf(*program.reader, outcomes[p]));
      intermediate += reading.sawIntermediate;
      if (!reading.tornAt.empty()) {
        ADD_FAILURE() << program.name << " gave an answer of no state the writers could leave, at " << reading.tornAt
                      << "\n" << describe(outcomes[p]);
        failed = true;
      }
    }
    // Afterwards every reader answers as in the state after every writer's documents.
    const Progress finished(picked.writers.size(), kDocumentsPerWriter);
    for (const Program& program : programs) {
      if (!program.reader) continue;
      const Outcome outcome = console->run(program.script, program.binary, program.args);
      if (answersOf(*program.reader, outcome) !=
          collection.answers(picked.documentsAt(finished), *program.reader, program)) {
        ADD_FAILURE() << "afterwards " << program.name << " does not answer as after every writer: "
                      << describe(outcome);
        failed = true;
      }
    }
    const Outcome check = console->tool({"check", "--deep"});
    if (check.status != 0) {
      ADD_FAILURE() << "check --deep: " << check.out << check.err;
      failed = true;
    }
    if (picked.documentsAt(finished) == (picked.documentsAt(finished) | kInitialSet)) {
      // findEveryWord knows nothing of removals, so it is asked only when nothing was removed.
      const WordsFound found = findEveryWord(console->dir().path());
      if (found.lost != 0) {
        ADD_FAILURE() << found.lost << " documents lost: " << found.firstMiss;
        failed = true;
      }
    }
    failures += failed;
  }
  RecordProperty("trials", tornReadTrials());
  RecordProperty("pairs", pairs);
  RecordProperty("triples", triples);
  RecordProperty("readers", readers);
  RecordProperty("intermediate", intermediate);
  RecordProperty("failures", failures);
}

}  // namespace
}  // namespace ftindex::testing
