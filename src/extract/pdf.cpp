#include "extract/pdf.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

extern char** environ;

namespace ftindex {
namespace {

constexpr char TAG = 0x16;

// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A child process, killed and reaped when it goes unless it was waited for: no path out of
// pdfText leaves a zombie or a reader running.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Its exit status as a shell sees it (128 + a signal); -1 when waiting failed.
  int wait() {
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (got < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_;
};

Status systemRefused(const std::string& name, int error) {
  return Status::systemRefused(Status::Action::Read, name, error);
}

// A memory file holding `bytes`, closed on exec: only the child it is handed to gets it.
Result<int> memoryFileOf(std::string_view bytes, const std::string& name) {
  const int fd = ::memfd_create("ftindex-pdf", MFD_CLOEXEC);
  if (fd < 0) return systemRefused(name, errno);
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int error = wrote < 0 ? errno : EIO;
      ::close(fd);
      return systemRefused(name, error);
    }
    done += static_cast<size_t>(wrote);
  }
  return fd;
}

// Starts pdftotext on /dev/fd/`input`, its text to `output`, its standard input and error
// /dev/null. A dup2 onto the same descriptor clears its close-on-exec flag in the child alone.
Result<pid_t> startReader(int input, int output, const std::string& name) {
  posix_spawn_file_actions_t actions;
  if (int error = ::posix_spawn_file_actions_init(&actions); error != 0) return systemRefused(name, error);
  const std::string file = "/dev/fd/" + std::to_string(input);
  int error = ::posix_spawn_file_actions_adddup2(&actions, input, input);
  if (error == 0) error = ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  if (error == 0) error = ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (error == 0) error = ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>("pdftotext"), const_cast<char*>("-enc"), const_cast<char*>("UTF-8"),
                  const_cast<char*>("-q"),        const_cast<char*>(file.c_str()), const_cast<char*>("-"),
                  nullptr};
  pid_t pid = -1;
  if (error == 0) error = ::posix_spawnp(&pid, "pdftotext", &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error == ENOENT || error == EACCES || error == ENOTDIR)
    return Status::refused(Status::Condition::NoPdfReader, Status::Facts{.name = name});
  if (error != 0) return systemRefused(name, error);
  return pid;
}

// What the child writes to `pipe` until it closes it; refused past kLargestPdfText or after
// kPdfStallSeconds without a byte.
Result<std::string> drain(int pipe, const std::string& name) {
  std::string text;
  char chunk[64 * 1024];
  for (;;) {
    pollfd ready{.fd = pipe, .events = POLLIN, .revents = 0};
    const int polled = ::poll(&ready, 1, kPdfStallSeconds * 1000);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return systemRefused(name, errno);
    if (polled == 0)
      return Status::refused(Status::Condition::PdfStalled, Status::Facts{.name = name, .number = kPdfStallSeconds});
    const ssize_t got = ::read(pipe, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return systemRefused(name, errno);
    if (got == 0) return text;
    if (text.size() + static_cast<size_t>(got) > kLargestPdfText)
      return Status::refused(Status::Condition::ExpandsPastSize,
                             Status::Facts{.name = name, .detail = "PDF", .number = int64_t{kLargestPdfText}});
    text.append(chunk, static_cast<size_t>(got));
  }
}

// pdftotext ends each page with a form feed: a line break here. A TAG byte is a space.
void settle(std::string& text) {
  std::ranges::replace(text, '\f', '\n');
  std::ranges::replace(text, TAG, ' ');
}

}  // namespace

bool looksLikePdf(std::string_view bytes) { return bytes.starts_with("%PDF-"); }

Result<std::string> pdfText(std::string_view bytes, const std::string& name) {
  Result<int> memory = memoryFileOf(bytes, name);
  if (!memory.ok()) return memory.status();
  Descriptor input(*memory);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return systemRefused(name, errno);
  Descriptor reading(ends[0]), writing(ends[1]);
  Result<pid_t> pid = startReader(input.get(), writing.get(), name);
  if (!pid.ok()) return pid.status();
  Child child(*pid);
  input.close();
  writing.close();  // else the pipe never ends
  Result<std::string> text = drain(reading.get(), name);
  if (!text.ok()) return text.status();
  if (const int exit = child.wait(); exit != 0)
    return Status::refused(Status::Condition::PdfUnreadable, Status::Facts{.name = name, .number = exit});
  settle(*text);
  return text;
}

}  // namespace ftindex
