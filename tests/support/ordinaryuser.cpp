/*
 * Lets tests started as root act as an ordinary user: it drops a process's rights, changes the
 * owner of a directory tree and supplies a binary that user can execute. Without root, all three
 * leave things as they are.
 */
#include "support/ordinaryuser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "support/tempdir.h"

namespace ftindex::testing {
namespace {

bool runAsRoot() { return ::geteuid() == 0; }

// True when `binary` can be run by kOrdinaryUser: asked of a child that becomes that user.
bool ordinaryUserCanRun(const std::string& binary) {
  const pid_t child = ::fork();
  // _exit keeps the child from flushing stdio buffers copied from the parent. access() goes by the
  // real user ID, which root's setuid changes too.
  if (child == 0) ::_exit(becomeOrdinaryUser() && ::access(binary.c_str(), X_OK) == 0 ? 0 : 1);
  int wstatus = 0;
  while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
  }
  return child > 0 && WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
}

}  // namespace

bool becomeOrdinaryUser() {
  if (!runAsRoot()) return true;
  // The user ID goes last: without root's rights the process could no longer change its groups.
  return ::setgroups(0, nullptr) == 0 && ::setgid(kOrdinaryUser) == 0 && ::setuid(kOrdinaryUser) == 0;
}

void handToOrdinaryUser(const std::string& dir) {
  if (!runAsRoot()) return;
  auto hand = [](const std::filesystem::path& path) {
    // lchown changes a symbolic link itself, not its target, which may lie outside the directory.
    if (::lchown(path.c_str(), kOrdinaryUser, kOrdinaryUser) != 0)
      throw std::runtime_error("cannot hand " + path.string() + " to the ordinary user");
  };
  hand(dir);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) hand(entry.path());
}

std::string runnableByOrdinaryUser(const std::string& binary) {
  if (!runAsRoot() || ordinaryUserCanRun(binary)) return binary;
  static TempDir copies;  // for the tests' process, which no run outlives
  const std::string copy = copies.file(std::filesystem::path(binary).filename());
  if (!std::filesystem::exists(copy)) {
    std::filesystem::copy_file(binary, copy);
    // The user needs search permission on the directory to reach the copy.
    std::filesystem::permissions(copies.path(), std::filesystem::perms(0755));
  }
  return copy;
}

}  // namespace ftindex::testing
