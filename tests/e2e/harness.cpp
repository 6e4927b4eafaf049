#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace ftindex::testing {

const std::string kMenu =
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

std::string untimed(const std::string& summary) {
  const size_t in = summary.rfind(" in ");
  return in == std::string::npos ? summary : summary.substr(0, in);
}

std::string addedAndSkipped(const std::string& summary) { return summary.substr(0, summary.find(", indexed")); }

std::string freshRun(const std::string& body) {
  return "Creating postings file...\nInitializing Postings File...\nCreating B-tree file...\n"
         "Creating text file...\n" +
         body + "\n*** Exiting .........\n";
}

std::vector<std::string> piecesAfter(const std::string& text, const std::string& mark) {
  std::vector<std::string> pieces;
  for (size_t at = text.find(mark); at != std::string::npos;) {
    const size_t from = at + mark.size();
    at = text.find(mark, from);
    pieces.push_back(text.substr(from, at == std::string::npos ? at : at - from));
  }
  return pieces;
}

Console::Console(const std::string& parms) {
  if (!parms.empty()) dir_.write("parms", parms);
}

namespace {

// Waits for process `pid` to end; what it printed is in `io`.
Outcome outcomeOf(pid_t pid, const TempDir& io) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
  }
  Outcome run;
  run.out = io.read("stdout");
  run.err = io.read("stderr");
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return run;
}

// A descriptor that reads `script` from its start; it stays readable after its file is gone.
int scriptInput(const std::string& script) {
  TempDir io;
  io.write("stdin", script);
  int in = ::open(io.file("stdin").c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw std::runtime_error("cannot open the script");
  return in;
}

// In a started process: files of at most `bytes` bytes each (no limit when `bytes` is
// RLIM_INFINITY). SIGXFSZ is put back to its default action, which ends the process, and let
// through, whatever the test's own process does with it: that a write past the limit fails with
// EFBIG instead is the program's own doing.
bool limitFileSizeTo(rlim_t bytes) {
  if (bytes == RLIM_INFINITY) return true;
  const struct rlimit limit{bytes, bytes};
  sigset_t xfsz;
  sigemptyset(&xfsz);
  sigaddset(&xfsz, SIGXFSZ);
  return ::signal(SIGXFSZ, SIG_DFL) != SIG_ERR && ::sigprocmask(SIG_UNBLOCK, &xfsz, nullptr) == 0 &&
         ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// In a started process: standard output to `path` instead of its capture (none when empty).
bool writeOutputTo(const std::string& path) {
  if (path.empty()) return true;
  const int out = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  return out >= 0 && ::dup2(out, STDOUT_FILENO) == STDOUT_FILENO;
}

// In a started process: SIGPIPE ignored, which the program keeps, or at its default action.
bool brokenPipesIgnored(bool ignore) { return ::signal(SIGPIPE, ignore ? SIG_IGN : SIG_DFL) != SIG_ERR; }

// Copies up to `keep` bytes (all when npos) from descriptor `from` to standard output.
void copyOutput(int from, size_t keep) {
  char chunk[4096];
  for (size_t kept = 0; kept < keep;) {
    const ssize_t n = ::read(from, chunk, std::min(sizeof chunk, keep - kept));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || ::write(STDOUT_FILENO, chunk, static_cast<size_t>(n)) != n) return;
    kept += static_cast<size_t>(n);
  }
}

// In a started process: standard output into a pipe (none when `keep` is nullopt). The process
// forks: the child goes on to become the program, with the pipe as its standard output, while
// this process stays behind as the pipe's reader, copies up to `keep` bytes to its own standard
// output (the run's capture), closes the pipe, waits for the program and ends as it did.
bool writeOutputThroughPipe(std::optional<size_t> keep) {
  if (!keep) return true;
  int ends[2];
  if (::pipe(ends) != 0) return false;
  const pid_t program = ::fork();
  if (program < 0) return false;
  if (program == 0) {
    const bool piped = ::dup2(ends[1], STDOUT_FILENO) == STDOUT_FILENO;
    ::close(ends[0]);
    ::close(ends[1]);
    return piped;
  }
  ::close(ends[1]);
  copyOutput(ends[0], *keep);
  ::close(ends[0]);
  int wstatus = 0;
  while (::waitpid(program, &wstatus, 0) < 0) {
  }
  ::_exit(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus));
}

}  // namespace

int trialsFromEnvironment(const char* name, int byDefault) {
  const char* trials = std::getenv(name);
  return trials ? std::atoi(trials) : byDefault;
}

bool holdsFlock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  const std::string owner = " " + std::to_string(pid) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find(" FLOCK ") != std::string::npos && line.find(owner) != std::string::npos) return true;
  return false;
}

StartingGate::StartingGate() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  waiting_ = ends[0];
  opener_ = ends[1];
}

StartingGate::~StartingGate() {
  open();
  ::close(waiting_);
}

void StartingGate::open() {
  if (opener_ >= 0) ::close(opener_);
  opener_ = -1;
}

bool StartingGate::passThrough() const {
  if (opener_ >= 0) ::close(opener_);  // this process's copy, else the gate never opens
  char byte;
  ssize_t got;
  while ((got = ::read(waiting_, &byte, 1)) < 0 && errno == EINTR) {
  }
  return got == 0;
}

Started::Started(const std::string& dir, const std::vector<std::string>& command, int input,
                 const std::function<bool()>& beforeExec) {
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    int out = ::open(io_.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int err = ::open(io_.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0 || ::dup2(input, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(dir.c_str()) != 0 || (beforeExec && !beforeExec()))
      ::_exit(127);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(input);
  if (pid_ < 0) throw std::runtime_error("fork failed");
}

Started::~Started() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  wait();
}

Outcome Started::wait() {
  Outcome run = outcomeOf(pid_, io_);
  pid_ = -1;
  return run;
}

RunningConsole::RunningConsole(const Console& console, Output output) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  input_ = pipe[1];
  int outputEnd = -1;  // the console's end of its output's pipe
  if (output == Output::Pipe) {
    int outputPipe[2];
    if (::pipe2(outputPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    output_ = outputPipe[0];
    outputEnd = outputPipe[1];
  }
  console_.emplace(console.dir().path(), std::vector<std::string>{FTINDEX_BINARY}, pipe[0], [outputEnd] {
    return outputEnd < 0 || ::dup2(outputEnd, STDOUT_FILENO) == STDOUT_FILENO;
  });
  if (outputEnd >= 0) ::close(outputEnd);
  // The journal is opened last, once the files are; then the console waits for its input
  // without the lock.
  for (int tries = 0; !console.dir().exists("JOURNAL") || holdsFlock(console_->pid()); ++tries) {
    if (tries == 10000) throw std::runtime_error("the console never opened the database and let its lock go");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

RunningConsole::~RunningConsole() {
  if (input_ >= 0) finish();
}

void RunningConsole::send(const std::string& commands) {
  if (::write(input_, commands.data(), commands.size()) != static_cast<ssize_t>(commands.size()))
    throw std::runtime_error("cannot write to the console");
}

bool RunningConsole::printedSoFar(const std::string& expected) {
  for (int tries = 0; (output_ < 0 ? console_->outputSoFar() : read_) != expected; ++tries) {
    if (tries == 10000) return false;
    if (output_ < 0 || !readPipe(1)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool RunningConsole::unreadBeyond(size_t bytes) const {
  for (int tries = 0;; ++tries) {
    int unread = 0;
    if (::ioctl(output_, FIONREAD, &unread) != 0) return false;
    if (static_cast<size_t>(unread) > bytes) return true;
    if (tries == 10000) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool RunningConsole::readPipe(int millis) {
  pollfd ready{output_, POLLIN, 0};
  if (::poll(&ready, 1, millis) <= 0) return true;
  char chunk[65536];
  const ssize_t n = ::read(output_, chunk, sizeof chunk);
  if (n > 0) read_.append(chunk, static_cast<size_t>(n));
  return n > 0 || (n < 0 && errno == EINTR);
}

Outcome RunningConsole::finish() {
  ::close(input_);
  input_ = -1;
  if (output_ < 0) return console_->wait();
  while (readPipe(-1)) {
  }
  ::close(output_);
  output_ = -1;
  Outcome run = console_->wait();
  run.out = read_;
  return run;
}

Started Console::start(const std::string& script, const std::string& binary,
                       const std::vector<std::string>& args, const StartingGate* gate) const {
  std::vector<std::string> command{binary};
  command.insert(command.end(), args.begin(), args.end());
  const rlim_t fileSizeLimit = fileSizeLimit_;
  const std::string output = outputTo_;
  const std::optional<size_t> pipeKeeps = pipeKeeps_;
  const bool ignoreBrokenPipes = ignoreBrokenPipes_;
  const bool ordinaryUser = ordinaryUser_;
  if (ordinaryUser) {
    handToOrdinaryUser(dir_.path());
    command[0] = runnableByOrdinaryUser(binary);
  }
  // The pipe comes after the gate, so that its reader holds no copy of the gate's opening end.
  return Started(dir_.path(), command, scriptInput(script),
                 [fileSizeLimit, output, pipeKeeps, ignoreBrokenPipes, gate, ordinaryUser] {
                   return limitFileSizeTo(fileSizeLimit) && writeOutputTo(output) &&
                          brokenPipesIgnored(ignoreBrokenPipes) && (!gate || gate->passThrough()) &&
                          writeOutputThroughPipe(pipeKeeps) && (!ordinaryUser || becomeOrdinaryUser());
                 });
}

Outcome Console::run(const std::string& script, const std::string& binary,
                     const std::vector<std::string>& args) const {
  Started started = start(script, binary, args);
  if (killAfter_ > 0) {
    ::usleep(killAfter_);
    ::kill(started.pid(), SIGKILL);  // harmless when the run has already ended: it is not reaped yet
  }
  return started.wait();
}

}  // namespace ftindex::testing
