#include "e2e/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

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
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
  }
  Outcome run;
  run.out = io.read("stdout");
  run.err = io.read("stderr");
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return run;
}

}  // namespace ftindex::testing
