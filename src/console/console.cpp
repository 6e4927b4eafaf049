#include "console/console.h"

#include <poll.h>
#include <time.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "btree/traverse.h"
#include "console/messages.h"
#include "console/printers.h"
#include "db/commands.h"
#include "query/answers.h"
#include "util/deferredoutput.h"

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

using Kind = io::DirectoryLock::Kind;
// The time as the batches of the lock read it: to a few milliseconds, all that a batch of kBatch
// needs, where the system has such a clock (it is read before every command, and the exact
// clock is slower: docs/performance.md).
std::chrono::nanoseconds batchClock() {
#if defined(CLOCK_MONOTONIC_COARSE)
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
#else
  return std::chrono::steady_clock::now().time_since_epoch();
#endif
}

// True when reading `in` would not wait: bytes are in its buffer, or the system holds some (or
// the end of the input) for it. Where the C library does not show its buffer, only the system is
// asked, and the console then lets the lock go more often than it must, never less.
bool inputWaiting(std::FILE* in) {
#if defined(__GLIBC__)
  if (in->_IO_read_ptr < in->_IO_read_end) return true;
#endif
  const int fd = ::fileno(in);
  if (fd < 0) return true;  // a stream in memory never waits
  pollfd ready{fd, POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}


// Holds the locks of a console's streams while it runs. The console is their only user then, and
// each call on a stream whose lock its thread holds takes the lock by a count, without an atomic
// step (docs/performance.md).
class StreamsHeld {
 public:
  StreamsHeld(std::FILE* in, std::FILE* out) : in_(in), out_(out) {
    ::flockfile(in_);
    ::flockfile(out_);
  }
  ~StreamsHeld() {
    ::funlockfile(out_);
    ::funlockfile(in_);
  }
  StreamsHeld(const StreamsHeld&) = delete;
  StreamsHeld& operator=(const StreamsHeld&) = delete;

 private:
  std::FILE* in_;
  std::FILE* out_;
};

class Console {
 public:
  Console(Database& db, std::FILE* in, std::FILE* out, const std::string& dir)
      : db_(db),
        in_(in),
        output_(out),
        out_(output_.stream()),
        dir_(dir),
        locks_(db.lock().opened()),
        taken_(batchClock()) {}

  Status run() {
    const StreamsHeld held(in_, out_);
    const Status ended = commands();
    // What waits goes out without the lock; what the stream's buffer holds goes to `out`'s, where
    // the caller's messages follow it as they did when the console printed to `out` itself.
    writeOutWithoutLock();
    output_.handOver();
    return ended;
  }

 private:
  // What a command leaves of the run.
  enum class Turn { Goes, Ends };

  Status commands() {
    for (;;) {
      std::fputs(kMenu, out_);
      Turn turn = Turn::Goes;
      // A fatal error met by a printer of the console itself ends the run as one a command returns.
      if (Status met = statusOf([&] { turn = command(); }); !met.ok()) return cutShortOr(db_, met);
      if (turn == Turn::Ends) break;
    }
    std::fputs("\n*** Exiting .........\n", out_);
    return Status();
  }

  // Runs one command.
  Turn command() {
    // A batch ends between commands: asking the clock for every byte, or every token, cost a
    // good part of a lookup (docs/performance.md). It ends early when output waits for its
    // reader, which must not keep others out.
    if (db_.lock().held() && (batchOver() || !output_.caughtUp())) letGo();
    std::string cmd;
    if (!token(cmd)) return Turn::Ends;
    switch (cmd[0]) {
      case 'P':
        std::fputs("\n*** Scanning... \n", out_);
        if (!takeLock(Kind::Shared)) return Turn::Goes;
        return goesOn(scanTree(db_.tree(), [this](std::string_view key, POSTINGSPTR posting) {
          printOcc(out_, db_, key, posting);
        }));
      case 'i': return insertCommand();
      case 'p': return pageCommand();
      case 's': return searchCommand(0);
      case 'S': return searchCommand(1);
      case 'T':
        std::fputs("\n*** Printing tree in order .........\n", out_);
        if (!takeLock(Kind::Shared)) return Turn::Goes;
        PrintTreeInOrder(out_, db_.tree(), 1, 0);
        return Turn::Goes;
      case 'A': return distanceCommand("\n*** Finding all pairs within distance %lf: \n", nearLines);
      case 'a': return distanceCommand("\n*** Finding the count of all pairs within distance %lf: \n", nearCountLine);
      case 'R': return rangeCommand("\n*** Finding keys within range from %s to %s \n", rangeLines);
      case 'r': return rangeCommand("\n*** Finding the count of keys within range from %s to %s \n", rangeCountLine);
      case 'x': return Turn::Ends;
      default:
        std::fprintf(out_, "\n*** Illegal command \"%s\"\n", cmd.c_str());
        return Turn::Goes;
    }
  }

  // Goes on after `status`, or ends the run with it when it is a fatal error.
  Turn goesOn(const Status& status) {
    if (!endsRun(status)) return Turn::Goes;
    raise(status);
  }

  Turn insertCommand() {
    std::string fname;
    std::fputs("give input file name: ", out_);
    if (!token(fname)) return Turn::Ends;
    std::fprintf(out_, "\n*** Inserting %s\n", fname.c_str());
    if (!takeLock(Kind::Exclusive)) return Turn::Goes;
    const InsertOutcome inserted = inserter_.insertDocument(fname);
    for (const Status& refused : inserted.refusedWords) printMessage(out_, refused);
    if (!endsRun(inserted.status)) printMessage(out_, inserted.status);
    return goesOn(inserted.status);
  }

  Turn pageCommand() {
    std::string number;
    std::fputs("pagenumber=?\n", out_);
    if (!token(number)) return Turn::Ends;
    if (!takeLock(Kind::Shared)) return Turn::Goes;
    printPage(out_, db_.tree(), toPageNumber(number));
    return Turn::Goes;
  }

  Turn searchCommand(int flag) {
    std::string word;
    std::fputs("enter search-word: ", out_);
    if (!token(word)) return Turn::Ends;
    std::fputs("\n*** Searching for word ", out_);
    std::fputs(word.c_str(), out_);
    std::fputs(" \n", out_);
    if (!takeLock(Kind::Shared)) return Turn::Goes;
    search(word, flag);
    return Turn::Goes;
  }

  // Looks `key` up as typed (commands s and S): a common or illegal word is reported and not
  // searched; otherwise either "Found the key!" (flag 0) or every document that contains it
  // (flag 1) is printed.
  void search(const std::string& key, int flag) {
    const WordLookup lookup = lookupWord(db_, key);
    std::fputs(messages::linesOf(lookup.word).c_str(), out_);
    goesOn(lookup.status);
    if (!lookup.word.searchable()) return;
    if (lookup.list == KEYNOTFOUND)
      notFound(lookup.word.word);
    else if (flag)
      getpostings(out_, db_, lookup.list);
    else
      std::fputs("Found the key!\n", out_);
  }

  // "key "WORD": not found", in pieces rather than by a format, which is slower
  // (docs/performance.md). The word ends at a NUL byte, as %s would end it.
  void notFound(const std::string& word) {
    std::fputs("key \"", out_);
    std::fputs(word.c_str(), out_);
    std::fputs("\": not found\n", out_);
  }

  using DistanceAnswer = Status (*)(Database&, double, const Lines&);
  using RangeAnswer = Status (*)(Database&, const RangeBounds&, const Lines&);

  Turn distanceCommand(const char* echo, DistanceAnswer answer) {
    std::fputs("enter epsilon-distance: ", out_);
    // A distance that does not scan leaves dist as it was, as a %lf scan does. The scan may wait
    // for input in the middle of a number, so the lock goes first.
    readyToWait();
    if (db_.lock().held()) letGo();
    if (std::fscanf(in_, "%lf", &dist_) == EOF) return Turn::Ends;
    std::fprintf(out_, echo, dist_);
    if (!takeLock(Kind::Shared)) return Turn::Goes;
    // A database whose keys have no key values refuses, in a line of its own.
    const Status answered = answer(db_, dist_, printLine());
    if (!answered.ok() && !endsRun(answered)) printMessage(out_, answered);
    return goesOn(answered);
  }

  Turn rangeCommand(const char* echo, RangeAnswer answer) {
    std::string low, high;
    std::fputs("enter 1st word: ", out_);
    if (!token(low)) return Turn::Ends;
    std::fputs("enter 2nd word: ", out_);
    if (!token(high)) return Turn::Ends;
    std::fprintf(out_, echo, low.c_str(), high.c_str());
    const RangeBounds bounds(low, high, db_.wordFormat());
    std::fputs(messages::linesOf(bounds.filtered()).c_str(), out_);
    if (!bounds.usable() || !takeLock(Kind::Shared)) return Turn::Goes;
    return goesOn(answer(db_, bounds, printLine()));
  }

  Lines printLine() {
    return [this](std::string_view line) { std::fwrite(line.data(), 1, line.size(), out_); };
  }

  // Reads the next white-space-delimited token, as a %s scan does, of any length. A NUL byte ends
  // the token's text as it would end a C string. False at the end of the input.
  bool token(std::string& tok) {
    tok.clear();
    int c;
    while ((c = nextByte()) != EOF && std::isspace(c)) {
    }
    if (c == EOF) return false;
    bool ended = false;
    for (; c != EOF && !std::isspace(c); c = nextByte()) {
      if (c == '\0') ended = true;
      if (!ended) tok.push_back(static_cast<char>(c));
    }
    if (c != EOF) std::ungetc(c, in_);
    return true;
  }

  // The next byte of the input, read once the console is ready to wait for it if it might.
  int nextByte() {
    readyToWait();
    return std::getc(in_);
  }

  // Before a read that might wait for input: what the console printed goes out, so that a program
  // that drives it through a pipe sees the answer and the prompt before it sends more, and the lock
  // is let go, so that others get in while the user thinks.
  void readyToWait() {
    if (inputWaiting(in_)) return;
    std::fflush(out_);
    if (db_.lock().held())
      letGo();
    else
      output_.writeOut();
  }

  bool batchOver() const { return batchClock() - taken_ >= kBatch; }

  // Lets the lock go, and then writes out what waits for the reader, as long as that takes. A batch
  // let go before its time for output goes on when the lock is taken again, without the pause that
  // gives waiters their turn at the end of a batch.
  void letGo() {
    pauseFirst_ = inputWaiting(in_) && batchOver();
    db_.letGoOfLock();
    output_.writeOut();
  }

  // Writes out what waits for the reader, the lock let go first when it is held.
  void writeOutWithoutLock() {
    if (db_.lock().held() && output_.waiting())
      letGo();
    else
      output_.writeOut();
  }

  // Takes the lock as `kind` for the command about to read or change the database, unless it
  // holds it so already; false when another program kept it for all of db.lockWait(), which is
  // said on the error stream. A failure to open the files again that others changed ends the run.
  bool takeLock(Kind kind) {
    return !locks_ || db_.lock().exclusive() || (db_.lock().held() && kind == Kind::Shared) || retakeLock(kind);
  }

  // takeLock for a lock not held as `kind`, out of line, so that the test every command makes is
  // inlined where it is made.
  [[gnu::noinline]] bool retakeLock(Kind kind) {
    // Opening the files again may unmap what waiting output lies in.
    writeOutWithoutLock();
    if (pauseFirst_) giveWaitersATurn();
    pauseFirst_ = false;
    const Status taken = retakeDatabase(db_, dir_, kind, [](const Notice& notice) { printNotice(stderr, notice); });
    if (taken.code() == Status::Code::InUse) {
      std::fflush(out_);  // the dialogue of the command comes first on a terminal
      output_.writeOut();
      printMessage(stderr, taken);
      return false;
    }
    raiseUnlessOk(taken);
    // Others may have had the files while the lock was let go: one that ignored it may have cut
    // B-TREE_FILE, which the commands of this batch would otherwise read past its end.
    raiseUnlessOk(treeCutShort(db_));
    if (batchOver()) taken_ = batchClock();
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
  // The i commands' documents, one after another, each file's bytes as they stand.
  DocumentInserter inserter_{db_, DocumentInserter::Reading::AsBytes};
  std::FILE* in_;
  io::DeferredOutput output_;  // over `out`; the console prints to its stream, out_
  std::FILE* out_;
  std::string dir_;
  bool locks_;              // the console takes the lock for its commands
  std::chrono::nanoseconds taken_;  // when the lock was taken for this batch (batchClock)
  bool pauseFirst_ = false;  // the lock was let go at the end of a batch, with commands waiting
  double dist_ = 0.0;
};

}  // namespace

Status runConsole(Database& db, std::FILE* in, std::FILE* out, const std::string& dir) {
  return Console(db, in, out, dir).run();
}

}  // namespace ftindex
