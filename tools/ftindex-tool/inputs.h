// The files that ftindex-tool add inserts, and their order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/file.h"

namespace ftindex::tool {

struct Input {
  std::string path;  // as it is opened: an operand, or a path below one
  int64_t size = 0;  // as the directory listed it, for the progress shown; 0 when unknown
  // What the system said of the file as it was found (lstat below a directory, stat of an
  // operand), without opening it; nullopt when it would not say.
  std::optional<io::FileFacts> facts;
};

// The inputs of `operands`, in their order: an operand as it is given, or, for a directory (a
// symbolic link to one included), every regular file below it, sorted by whole path in byte order
// as `find DIR -type f | LC_ALL=C sort` lists them. Below an operand symbolic links are not
// followed, and what is neither a regular file nor a directory is passed over. `cannotRead` is
// told of each directory below which nothing could be listed, with the system's reason.
using CannotRead = std::function<void(const std::string& dir, const std::string& why)>;
std::vector<Input> collectInputs(const std::vector<std::string>& operands, const CannotRead& cannotRead);

}  // namespace ftindex::tool
