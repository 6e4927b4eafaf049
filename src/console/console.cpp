#include "console/console.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "btree/pagestore.h"
#include "btree/traverse.h"
#include "db/commands.h"
#include "query/print.h"

namespace ftindex {
namespace {

constexpr const char* kMenu =
    "\n*** These are your commands .........\n"
    "\"P\" to scan the tree\n"
    "\"i\" to insert\n"
    "\"p\" to print a btree page\n"
    "\"s\" to search, and print the key\n"
    "\"S\" to search, and print the key, posting list pairs\n"
    "\"T\" to print the btree in inorder format\n"
    "\"A\" to print all the pairs within a given distance\n"
    "\"a\" to print the count of the pairs within a given distance\n"
    "\"R\" to print the keys within a given range\n"
    "\"r\" to print the count of keys within a given range\n"
    "\"x\" to exit\n";

class Console {
 public:
  Console(Database& db, std::FILE* in) : db_(db), in_(in) {}

  void run() {
    for (bool goOn = true; goOn;) {
      std::fputs(kMenu, db_.out);
      goOn = command();
    }
    std::fputs("\n*** Exiting .........\n", db_.out);
  }

 private:
  // Runs one command; false when the run ends.
  bool command() {
    std::string cmd;
    if (!token(cmd)) return false;
    switch (cmd[0]) {
      case 'P':
        std::fputs("\n*** Scanning... \n", db_.out);
        scanTree(db_, [this](const KeyRecord& entry) { printOcc(db_, entry); });
        return true;
      case 'i': return insertCommand();
      case 'p': return pageCommand();
      case 's': return searchCommand(0);
      case 'S': return searchCommand(1);
      case 'T':
        std::fputs("\n*** Printing tree in order .........\n", db_.out);
        PrintTreeInOrder(db_, 1, 0);
        return true;
      case 'A': return distanceCommand("\n*** Finding all pairs within distance %lf: \n", printNear);
      case 'a': return distanceCommand("\n*** Finding the count of all pairs within distance %lf: \n", printNearCount);
      case 'R': return rangeCommand("\n*** Finding keys within range from %s to %s \n", printRange);
      case 'r': return rangeCommand("\n*** Finding the count of keys within range from %s to %s \n", printRangeCount);
      case 'x': return false;
      default:
        std::fprintf(db_.out, "\n*** Illegal command \"%s\"\n", cmd.c_str());
        return true;
    }
  }

  bool insertCommand() {
    std::string fname;
    std::fputs("give input file name: ", db_.out);
    if (!token(fname)) return false;
    std::fprintf(db_.out, "\n*** Inserting %s\n", fname.c_str());
    insert(db_, fname);
    return true;
  }

  bool pageCommand() {
    std::string number;
    std::fputs("pagenumber=?\n", db_.out);
    if (!token(number)) return false;
    printPage(db_, toPageNumber(number), db_.fpbtree);
    return true;
  }

  bool searchCommand(int flag) {
    std::string word;
    std::fputs("enter search-word: ", db_.out);
    if (!token(word)) return false;
    std::fprintf(db_.out, "\n*** Searching for word %s \n", word.c_str());
    search(db_, word, flag);
    return true;
  }

  using DistanceAnswer = void (*)(Database&, double, std::FILE*);
  using RangeAnswer = bool (*)(Database&, const std::string&, const std::string&, std::FILE*);

  bool distanceCommand(const char* echo, DistanceAnswer answer) {
    std::fputs("enter epsilon-distance: ", db_.out);
    // A distance that does not scan leaves dist as it was, as a %lf scan does.
    if (std::fscanf(in_, "%lf", &dist_) == EOF) return false;
    std::fprintf(db_.out, echo, dist_);
    answer(db_, dist_, db_.out);
    return true;
  }

  bool rangeCommand(const char* echo, RangeAnswer answer) {
    std::string low, high;
    std::fputs("enter 1st word: ", db_.out);
    if (!token(low)) return false;
    std::fputs("enter 2nd word: ", db_.out);
    if (!token(high)) return false;
    std::fprintf(db_.out, echo, low.c_str(), high.c_str());
    answer(db_, low, high, db_.out);
    return true;
  }

  // Reads the next white-space-delimited token, as a %s scan does, of any length. A NUL byte ends
  // the token's text as it would end a C string. False at the end of the input.
  bool token(std::string& tok) {
    tok.clear();
    int c;
    while ((c = std::getc(in_)) != EOF && std::isspace(c)) {
    }
    if (c == EOF) return false;
    bool ended = false;
    for (; c != EOF && !std::isspace(c); c = std::getc(in_)) {
      if (c == '\0') ended = true;
      if (!ended) tok.push_back(static_cast<char>(c));
    }
    if (c != EOF) std::ungetc(c, in_);
    return true;
  }

  // The page number of a token, as strtol reads it, clamped to the int range; 0 when the token
  // is not a number.
  static PAGENO toPageNumber(const std::string& tok) {
    long value = std::strtol(tok.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<PAGENO>(value);
  }

  Database& db_;
  std::FILE* in_;
  double dist_ = 0.0;
};

}  // namespace

void runConsole(Database& db, std::FILE* in) { Console(db, in).run(); }

}  // namespace ftindex
