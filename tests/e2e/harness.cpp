#include "e2e/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace

bool holdsFlock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  const std::string owner = " " + std::to_string(pid) + " ";
  for (std::string line; std::getline(locks, line);)
    if (line.find(" FLOCK ") != std::string::npos && line.find(owner) != std::string::npos) return true;
  return false;
}

RunningConsole::RunningConsole(const Console& console) {
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int out = ::open(io_.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(io_.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(pipe[0], 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::close(pipe[1]) != 0 || ::chdir(console.dir().path().c_str()) != 0)
      ::_exit(127);
    ::execl(FTINDEX_BINARY, FTINDEX_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe[0]);
  input_ = pipe[1];
  for (int tries = 0; !holdsFlock(pid_); ++tries) {
    if (tries == 10000) throw std::runtime_error("the console never took its lock");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

RunningConsole::~RunningConsole() {
  if (pid_ > 0) finish();
}

void RunningConsole::send(const std::string& commands) {
  if (::write(input_, commands.data(), commands.size()) != static_cast<ssize_t>(commands.size()))
    throw std::runtime_error("cannot write to the console");
}

Outcome RunningConsole::finish() {
  ::close(input_);
  Outcome run = outcomeOf(pid_, io_);
  pid_ = -1;
  return run;
}

Outcome Console::run(const std::string& script, const std::string& binary,
                     const std::vector<std::string>& args) const {
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  TempDir io;
  io.write("stdin", script);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in = ::open(io.file("stdin").c_str(), O_RDONLY);
    int out = ::open(io.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(io.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(dir_.path().c_str()) != 0)
      ::_exit(127);
    const struct rlimit limit{fileSizeLimit_, fileSizeLimit_};
    if (fileSizeLimit_ != RLIM_INFINITY &&
        (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0))
      ::_exit(127);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  if (killAfter_ > 0) {
    ::usleep(killAfter_);
    ::kill(pid, SIGKILL);  // harmless when the run has already ended: it is not reaped yet
  }
  return outcomeOf(pid, io);
}

}  // namespace ftindex::testing
