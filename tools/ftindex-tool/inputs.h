// The files that ftindex-tool add inserts, their order, and how each is opened.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "exclude.h"
#include "util/directory.h"
#include "util/file.h"

namespace ftindex::tool {

struct Input {
  std::string path;  // its name: an operand, or a path below one
  int64_t size = 0;  // as the directory listed it, for the progress shown; 0 when unknown
  // For a file found below a directory operand: that operand (an index of Inputs::directories)
  // and where the file's path below it begins in `path`.
  std::optional<size_t> directory;
  size_t below = 0;
};

// A directory operand, and which directory it named when it was walked.
struct WalkedDirectory {
  std::string path;
  io::FileId id;
};

struct Inputs {
  std::vector<Input> files;
  std::vector<WalkedDirectory> directories;
};

// The inputs of `operands`, in their order: an operand as it is given, or, for a directory (a
// symbolic link to one included), every regular file below it, sorted by whole path in byte order
// as `find DIR -type f | LC_ALL=C sort` lists them. The walk goes from directory to directory by
// their descriptors (io::DirectoryTree): symbolic links below an operand are never followed, not
// even one swapped in for a directory while the walk goes on, and what is neither a regular file
// nor a directory is passed over, and so is what `excludes` excludes by its path below the operand
// (a directory with everything below it, unlisted). `cannotRead` is told of each directory below
// which nothing could be listed, with the system's reason.
using CannotRead = std::function<void(const std::string& dir, const std::string& why)>;
Inputs collectInputs(const std::vector<std::string>& operands, const Excludes& excludes, const CannotRead& cannotRead);

// Opens the inputs of one collection for reading. An operand is opened by its name, a symbolic
// link it names followed. A file below a directory operand is opened through the directories of
// its path from that operand, again never through a symbolic link, and only when it is a regular
// file: whatever another process moves or swaps meanwhile, what is opened is the file that stood
// at that path below the operand, or nothing. The operand itself must still be the directory the
// walk listed. Open the inputs in their order: files of one directory follow one another, and
// the directory opened last is kept for the next.
class InputOpener {
 public:
  explicit InputOpener(const Inputs& inputs) : inputs_(inputs) {}

  // The open file of `input`, named by its path; nullopt when it can't be opened as above, errno
  // then saying why.
  std::optional<io::File> open(const Input& input);

 private:
  const Inputs& inputs_;
  std::optional<size_t> treeOf_;           // which directory operand tree_ was opened for
  std::optional<io::DirectoryTree> tree_;  // that operand, when it is still the one walked
};

}  // namespace ftindex::tool
