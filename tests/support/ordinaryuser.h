// Running as an ordinary user, to whom the modes of files apply as they stand: root may read and
// write any file, so a test of a file that can't be written or read, run as root (as CI runs),
// drops root's rights in a child process first.
#pragma once

#include <sys/types.h>

#include <string>

namespace ftindex::testing {

// The user and group without privileges that a process of root's drops to: nobody.
inline constexpr uid_t kOrdinaryUser = 65534;

// In a process of the tests: drops root's rights for good, becoming kOrdinaryUser, its group and
// no other; false when a step fails. A process that is not root is an ordinary user's already.
bool becomeOrdinaryUser();

// Under root: makes `dir` and everything in it kOrdinaryUser's, their modes as they are, as if that
// user had made them. Otherwise nothing: they are the tests' user's already.
void handToOrdinaryUser(const std::string& dir);

// The path of `binary` or, under root where kOrdinaryUser can't reach it (a build below root's
// home), of a copy that it can run.
std::string runnableByOrdinaryUser(const std::string& binary);

}  // namespace ftindex::testing
