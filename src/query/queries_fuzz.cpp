// Fuzz target: the console's queries (s, S, P, T, p, R, r, A, a) over trees several levels deep,
// each answer checked against one worked out from the list of keys.
//
// The console target types its words at random over a tree of two levels, so it seldom names a
// key that exists, a bound that falls on a leaf's first or last key, or a distance equal to the
// gap between two keys, and it checks no answer. Here the databases hold some fifty keys (words
// that differ in their second, third, eighth or later letters) in pages of 48, 64 and 256 bytes,
// so the tree is two to four levels deep; the input is decoded into up to four commands whose
// arguments are built from the keys themselves:
//   byte 0      the database
//   then, for each command, a byte for the command and its arguments:
//     a word    3 bytes: a key, a change to it (as it is, capitalised, upper-cased, cut short,
//               lengthened by a letter, its last letter moved up or down, or an odd word: a
//               common one, one with digits, one too long, one past every key) and a letter or
//               length for the change
//     distance  2 bytes: a key and one of the next (for A) or of the seven next (for a), whose
//               difference is the distance, then nudged to the next double either way, made 0,
//               negative, NaN or infinite
//     page      1 byte: a page number from -2 to two past the last page
// Each command runs as a console run of its own, its output kept; what it prints after its echo
// must be the answer: for R the keys between the bounds with their counts, for r their number,
// for A every pair of keys at most the distance apart, for a their number, for s and S whether
// the word is a key (S: when it is not), each after what the filter says of the words. No query
// may change a byte of the files, and none may end the run.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "btree/keyorder.h"
#include "btree/pagestore.h"
#include "btree/traverse.h"
#include "console/console.h"
#include "db/commands.h"
#include "fuzzing.h"
#include "messages/messages.h"
#include "postings/blockstore.h"
#include "query/query.h"
#include "text/wordfilter.h"

namespace ftindex {
namespace {

constexpr int kPageSizes[] = {48, 64, 256};
constexpr int kDatabases = sizeof kPageSizes / sizeof kPageSizes[0];
// The commands change nothing, so each tests what it would test alone; a few to an input keep
// every input short.
constexpr int kMaxCommands = 4;

// Words close together in the key order: two- and three-letter words that differ in their second
// and third letters, and long ones that differ in their sixth, eighth and later letters.
std::vector<std::string> vocabulary() {
  std::vector<std::string> words;
  for (char first : std::string("bcdkstz"))
    for (char second : std::string("aeiou")) {
      words.push_back({first, second});
      if (first < 'k') words.push_back({first, second, 't'});
    }
  for (const char* word : {"inter", "intern", "internal", "interval", "interest", "interests", "interested",
                           "interesting", "interestingly", "abcdefgh", "abcdefgi", "abcdefghij", "abcdefghik"})
    words.emplace_back(word);
  return words;
}

// Each word in two of twelve documents, every third one capitalised.
std::vector<std::string> documents() {
  const std::vector<std::string> words = vocabulary();
  std::vector<std::string> texts(12);
  for (size_t k = 0; k < words.size(); ++k) {
    std::string word = words[k];
    if (k % 3 == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
    texts[k % 7] += word + " ";
    texts[7 + k % 5] += word + ", ";
  }
  for (std::string& text : texts) text += ".\n";
  return texts;
}

struct Key {
  std::string key;
  double value;
  NUMPTRS count;
};

// A database built once and kept open, the keys it holds in key order, and what it prints around
// every answer.
struct QueryDatabase {
  Database db;
  fuzzing::DatabaseImage image;
  std::vector<Key> keys;
  PAGENO pages = 0;
  std::string tail;  // what follows every answer: the menu and the farewell
};

std::string consoleOutput(Database& db, std::string script);

void build(QueryDatabase& q, int index) {
  const std::string dir = "q" + std::to_string(index);
  fuzzing::require(fuzzing::openScratchDb(q.db, kPageSizes[index], 1.5, dir).ok(), "a query database opens");
  const std::vector<std::string> texts = documents();
  for (size_t d = 0; d < texts.size(); ++d) {
    const std::string name = dir + "/doc" + std::to_string(d);
    fuzzing::writeScratch(name, texts[d]);
    fuzzing::require(insertDocument(q.db, fuzzing::scratchPath(name)).status.ok(), "a document is inserted");
  }
  fuzzing::require(scanTree(q.db.tree(), [&](std::string_view key, POSTINGSPTR posting) {
                     q.keys.push_back(Key{std::string(key), str2dbl(key), readPostingCount(q.db.postings(), posting)});
                   }).ok(),
                   "the tree can be scanned");
  for (size_t k = 1; k < q.keys.size(); ++k)
    fuzzing::require(q.keys[k - 1].value < q.keys[k].value, "the scan ascends");
  q.image = fuzzing::imageOf(q.db);
  q.pages = FindNumPagesInTree(q.db.tree());
  q.tail = consoleOutput(q.db, "");
}

QueryDatabase& database(int index) {
  static std::vector<QueryDatabase> databases = [] {
    std::vector<QueryDatabase> built(kDatabases);
    for (int d = 0; d < kDatabases; ++d) build(built[d], d);
    return built;
  }();
  return databases[index];
}

// What the console prints for `script`.
std::string consoleOutput(Database& db, std::string script) {
  script.push_back('\n');  // fmemopen needs at least one byte
  std::FILE* in = ::fmemopen(script.data(), script.size(), "r");
  char* buffer = nullptr;
  size_t length = 0;
  std::FILE* out = ::open_memstream(&buffer, &length);
  fuzzing::require(in && out, "the console's streams open");
  fuzzing::require(runConsole(db, in, out).ok(), "a query never ends the run");
  std::fclose(in);
  std::fclose(out);
  std::string printed(buffer, length);
  std::free(buffer);
  return printed;
}

// The input, a byte at a time; zeros once it is used up.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

std::string changed(std::string word, uint8_t how, uint8_t extra) {
  switch (how % 8) {
    case 0: return word;
    case 1: word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0]))); return word;
    case 2:
      for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return word;
    case 3: return word.substr(0, 1 + extra % word.size());
    case 4: return word + static_cast<char>('a' + extra % 26);
    case 5: ++word.back(); return word;
    case 6: --word.back(); return word;
    default: {
      const std::string odd[] = {"the", "and", "dog42", std::string(120, 'q'), "zzzzzzzz", "aaa"};
      return odd[extra % 6];
    }
  }
}

class Queries {
 public:
  Queries(QueryDatabase& q, Bytes& in) : q_(q), in_(in) {}

  // Decodes the next command, runs it and checks its answer.
  void next() {
    switch (in_.next() % 9) {
      case 0: return search("s", false);
      case 1: return search("S", true);
      case 2: return run("P", "");
      case 3: return run("T", "");
      case 4: return run("p " + std::to_string(static_cast<int>(in_.next() % (q_.pages + 5)) - 2), "");
      case 5: return range("R", false);
      case 6: return range("r", true);
      case 7: return pairs("A", false);
      default: return pairs("a", true);
    }
  }

 private:
  std::string word() {
    const Key& key = q_.keys[in_.next() % q_.keys.size()];
    const uint8_t how = in_.next();
    return changed(key.key, how, in_.next());
  }

  // The distance between a key and one of the next `span` keys, changed as the next byte says.
  double distance(size_t span) {
    const size_t first = in_.next() % q_.keys.size();
    const uint8_t second = in_.next();
    const size_t last = std::min(q_.keys.size() - 1, first + second % span);
    const double gap = q_.keys[last].value - q_.keys[first].value;
    switch (second / 4 % 8) {
      case 1: return std::nextafter(gap, 0.0);
      case 2: return std::nextafter(gap, 1.0);
      case 3: return 0.0;
      case 4: return -gap - 1e-9;
      case 5: return std::nan("");
      case 6: return INFINITY;
      default: return gap;
    }
  }

  bool isKey(const std::string& word) const {
    const double value = str2dbl(word);
    for (const Key& key : q_.keys)
      if (key.value == value) return true;
    return false;
  }

  // Runs `command` as a console run of its own: what it prints after its echo ends in `answer`.
  void run(const std::string& command, const std::string& answer) {
    const std::string printed = consoleOutput(q_.db, command);
    const std::string ending = answer + q_.tail;
    fuzzing::require(printed.size() >= ending.size() &&
                         printed.compare(printed.size() - ending.size(), std::string::npos, ending) == 0,
                     "a query prints its answer");
  }

  void search(const char* command, bool documents) {
    const std::string typed = word();
    const FilteredWord filtered = filterSearchWord(typed, WordFormat::Letters);
    std::string answer = messages::linesOf(filtered);
    if (filtered.searchable() && !isKey(filtered.word))
      answer += "key \"" + filtered.word + "\": not found\n";
    else if (filtered.searchable())
      answer = documents ? "" : answer + "Found the key!\n";  // the documents are not worked out here
    run(std::string(command) + " " + typed, answer);
  }

  void range(const char* command, bool count) {
    const std::string low = word(), high = word();
    const RangeBounds bounds(low, high, WordFormat::Letters);
    std::string answer = messages::linesOf(bounds.filtered());
    if (bounds.usable()) {
      double from = str2dbl(bounds.low.word), to = str2dbl(bounds.high.word);
      if (from > to) std::swap(from, to);
      long within = 0;
      for (const Key& key : q_.keys) {
        if (key.value < from || key.value > to) continue;
        ++within;
        if (!count) answer += keyCountLine(key.key, key.count);
      }
      if (count) answer += std::to_string(within) + "\n";
    }
    run(std::string(command) + " " + low + " " + high, answer);
  }

  void pairs(const char* command, bool count) {
    // The pairs within the gap between keys far apart are many, and printing them costs more than
    // the rest of an input: A takes the gap to the next key at most, and no infinite distance.
    const double eps = distance(count ? 8 : 2);
    if (!count && std::isinf(eps)) return;
    std::string answer;
    long long found = 0;
    for (size_t i = 0; i < q_.keys.size(); ++i)
      for (size_t j = i + 1; j < q_.keys.size() && q_.keys[j].value - q_.keys[i].value <= eps; ++j) {
        ++found;
        if (!count) answer += pairLine(KeyPair{q_.keys[i].key, q_.keys[j].key, q_.keys[j].value - q_.keys[i].value});
      }
    if (count) answer = std::to_string(found) + "\n";
    char typed[40];
    std::snprintf(typed, sizeof typed, "%.17g", eps);
    run(std::string(command) + " " + typed, answer);
  }

  QueryDatabase& q_;
  Bytes& in_;
};

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  if (size == 0) return 0;
  QueryDatabase& q = database(data[0] % kDatabases);
  Bytes in(data + 1, size - 1);
  Queries queries(q, in);
  for (int c = 0; c < kMaxCommands && !in.empty(); ++c) queries.next();
  fuzzing::require(fuzzing::holds(q.db, q.image), "queries change no byte of the files");
  return 0;
}
