// Runs the real ftindex console in a fresh directory with a stdin script, for end-to-end tests.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/ordinaryuser.h"
#include "support/tempdir.h"

namespace ftindex::testing {

struct Outcome {
  std::string out;   // everything written to standard output
  std::string err;   // everything written to the error stream
  int status = -1;   // the exit status as the shell sees it (0..255), or 128 + signal

  bool operator==(const Outcome&) const = default;
};

// A pipe at which started programs wait until it is opened, so that several programs can be let
// go at the same moment.
class StartingGate {
 public:
  StartingGate();
  ~StartingGate();  // opens the gate if open() was not called
  StartingGate(const StartingGate&) = delete;
  StartingGate& operator=(const StartingGate&) = delete;

  // Lets every program waiting at the gate go on.
  void open();

  // In a started process: waits until the gate is opened; false when the wait fails.
  bool passThrough() const;

 private:
  int waiting_ = -1;  // read end: at its end of file the gate is open
  int opener_ = -1;   // write end: the gate opens when its last copy is closed
};

// A program started and not yet waited for; what it prints is kept in files of its own.
class Started {
 public:
  // Starts `command` (the program and its arguments) in directory `dir` with descriptor `input`
  // as its standard input; `input` is closed here once the program has its own. `beforeExec`,
  // when given, runs in the new process just before the program takes its place; when it returns
  // false the process ends with status 127.
  Started(const std::string& dir, const std::vector<std::string>& command, int input,
          const std::function<bool()>& beforeExec = {});
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  // Kills the program and waits for it if wait() was not called.
  ~Started();

  pid_t pid() const { return pid_; }

  // What the program has written to its standard output so far.
  std::string outputSoFar() const { return io_.read("stdout"); }

  // Waits for the program to end.
  Outcome wait();

 private:
  TempDir io_;
  pid_t pid_ = -1;
};

class Console {
 public:
  // A directory with "parms" holding `parms` (none when empty).
  explicit Console(const std::string& parms = "256 1.5\n");

  const TempDir& dir() const { return dir_; }
  void write(const std::string& name, const std::string& bytes) const { dir_.write(name, bytes); }
  std::string file(const std::string& name) const { return dir_.read(name); }

  // Runs `binary` (the console unless named) with `args` in the directory with `script` as its
  // standard input.
  Outcome run(const std::string& script, const std::string& binary = FTINDEX_BINARY,
              const std::vector<std::string>& args = {}) const;

  // Starts a run as run() does and returns at once; the program first waits at `gate`, when
  // given, until the gate is opened.
  Started start(const std::string& script, const std::string& binary = FTINDEX_BINARY,
                const std::vector<std::string>& args = {}, const StartingGate* gate = nullptr) const;

  // Runs ftindex-tool with `args` in the directory, with no input.
  Outcome tool(const std::vector<std::string>& args) const { return run("", FTINDEX_TOOL, args); }

  // Later runs may write files of at most `bytes` bytes each, their captured output included
  // (RLIMIT_FSIZE). The run gets SIGXFSZ with its default action (the end of the process) and
  // unblocked: a write past the limit fails with EFBIG only because the program ignores it.
  void limitFileSize(rlim_t bytes) { fileSizeLimit_ = bytes; }

  // Later runs write their standard output to `path` (such as /dev/full) instead of having it
  // captured; "" captures it again.
  void outputTo(const std::string& path) { outputTo_ = path; }

  // Later runs write their standard output into a pipe, whose reader keeps the first `keep`
  // bytes that come through it (all of them when npos) as the run's output and then closes its
  // end, so that what the run writes after them meets a pipe that nobody reads; nullopt writes to
  // a file again. The reader is the process that a run's status is of (not with killAfter): it
  // ends once the program has, with the program's status.
  void outputToPipe(std::optional<size_t> keep) { pipeKeeps_ = keep; }

  // Later runs start with SIGPIPE ignored, so that a write to a pipe that nobody reads fails with
  // EPIPE instead of ending the program; false gives it its default action again.
  void ignoreBrokenPipes(bool ignore) { ignoreBrokenPipes_ = ignore; }

  // Later runs are killed with SIGKILL `micros` microseconds after they start, unless they have
  // ended by then; 0 lets them run to their end.
  void killAfter(useconds_t micros) { killAfter_ = micros; }

  // Later runs are an ordinary user's, to whom the modes of the files apply as they stand (root
  // may write any file): under root they run as kOrdinaryUser, who is handed the directory and
  // every file in it before each run (handToOrdinaryUser); under any other user, as that user.
  void runAsOrdinaryUser() { ordinaryUser_ = true; }

 private:
  TempDir dir_;
  rlim_t fileSizeLimit_ = RLIM_INFINITY;
  useconds_t killAfter_ = 0;
  std::string outputTo_;
  std::optional<size_t> pipeKeeps_;
  bool ignoreBrokenPipes_ = false;
  bool ordinaryUser_ = false;
};


// The console started in a Console's directory and left running, reading its commands from a
// pipe, so that other programs can be tried beside it.
class RunningConsole {
 public:
  // Where the console's standard output goes: a file, or a pipe that nobody reads but
  // printedSoFar and finish.
  enum class Output { File, Pipe };

  // Starts the console and waits until it has opened the database and waits for its input,
  // without the lock.
  explicit RunningConsole(const Console& console, Output output = Output::File);
  // Ends the run if finish() was not called.
  ~RunningConsole();

  // Sends `commands` to the console's standard input.
  void send(const std::string& commands);

  // Waits until the console's standard output, read as it goes, is `expected`; false when it is
  // still something else after 10 s.
  bool printedSoFar(const std::string& expected);

  // Waits until more than `bytes` bytes wait unread in the pipe of Output::Pipe; false when they
  // are still no more after 10 s.
  bool unreadBeyond(size_t bytes) const;

  // Closes the console's input (which ends the run as "x" does) and waits for it to end, reading
  // the rest of its pipe meanwhile.
  Outcome finish();

 private:
  // Reads what the pipe holds, waiting for it up to `millis` ms, into read_; false at its end.
  bool readPipe(int millis);

  int input_ = -1;
  int output_ = -1;   // the pipe's end to read, for Output::Pipe
  std::string read_;  // what was read of it
  std::optional<Started> console_;
};

// True when process `pid` holds a flock lock (as /proc/locks lists them).
bool holdsFlock(pid_t pid);

// How many trials a test of many runs makes: the number in the environment variable `name`, which
// a soak script sets, or `byDefault`, what every build of the tests runs.
int trialsFromEnvironment(const char* name, int byDefault);

// The menu the console prints before every command.
extern const std::string kMenu;

// The pieces of `text` that follow each occurrence of `mark`, each up to the next one.
std::vector<std::string> piecesAfter(const std::string& text, const std::string& mark);

// The summary line of ftindex-tool add (or anything else) without its time, " in T s", which
// depends on the machine.
std::string untimed(const std::string& summary);

// The summary line of ftindex-tool add up to its count of words, which depends on how the forms'
// texts are cut: "added N documents (...), skipped S files".
std::string addedAndSkipped(const std::string& summary);

// The output of a run that creates a new database and then prints the menu once per command,
// with `body` standing for everything the commands print; the run ends with the exit line.
std::string freshRun(const std::string& body);

}  // namespace ftindex::testing
