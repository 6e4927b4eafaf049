#include "inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ftindex::tool {
namespace {

namespace fs = std::filesystem;

// The input at `path`, with what the system says of it.
Input found(std::string path, io::Links links) {
  std::optional<io::FileFacts> facts = io::examinePath(path, links);
  const int64_t size = facts ? facts->size : 0;
  return {std::move(path), size, facts};
}

// Every regular file below `top`, by a walk that keeps the directories still to list, not a
// recursion, so that no depth of tree runs out of stack.
std::vector<Input> filesBelow(const std::string& top, const CannotRead& cannotRead) {
  std::vector<Input> files;
  std::vector<fs::path> directories{top};
  while (!directories.empty()) {
    const fs::path dir = std::move(directories.back());
    directories.pop_back();
    std::error_code error;
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end; entry.increment(error)) {
      std::error_code ignored;  // an entry gone meanwhile is passed over
      const fs::file_status status = entry->symlink_status(ignored);
      if (fs::is_directory(status))
        directories.push_back(entry->path());
      else if (fs::is_regular_file(status))
        files.push_back(found(entry->path().string(), io::Links::Keep));
    }
    if (error) cannotRead(dir.string(), error.message());
  }
  // std::string compares as unsigned bytes: the order of LC_ALL=C sort.
  std::ranges::sort(files, {}, &Input::path);
  return files;
}

}  // namespace

std::vector<Input> collectInputs(const std::vector<std::string>& operands, const CannotRead& cannotRead) {
  std::vector<Input> inputs;
  for (const std::string& operand : operands) {
    std::error_code error;
    if (!fs::is_directory(operand, error)) {
      inputs.push_back(found(operand, io::Links::Follow));
      continue;
    }
    std::vector<Input> below = filesBelow(operand, cannotRead);
    inputs.insert(inputs.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
  }
  return inputs;
}

}  // namespace ftindex::tool
