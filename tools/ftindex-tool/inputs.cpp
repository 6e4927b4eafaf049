#include "inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace ftindex::tool {
namespace {

// The operand itself as an input, its size as the system says it (following a link it names).
Input operandInput(const std::string& operand) {
  const std::optional<io::FileFacts> facts = io::examinePath(operand, io::Links::Follow);
  return Input{operand, facts ? facts->size : 0, std::nullopt, 0};
}

// Every regular file below the directory operand `operand`, the `index`th one walked. The walk
// keeps the directories still to list, by their paths below the operand, not a recursion, so that
// no depth of tree runs out of stack.
void filesBelow(const std::string& operand, size_t index, Inputs& inputs, const Excludes& excludes,
                const CannotRead& cannotRead) {
  std::optional<io::Directory> top = io::Directory::open(operand);
  const std::optional<io::FileId> id = top ? top->id() : std::nullopt;
  if (!id) {
    cannotRead(operand, std::strerror(errno));
    return;
  }
  inputs.directories.push_back({operand, *id});
  const std::string prefix = operand.ends_with('/') ? operand : operand + "/";
  const size_t first = inputs.files.size();
  io::DirectoryTree tree(std::move(*top));
  std::vector<std::string> directories{""};
  while (!directories.empty()) {
    const std::string dir = std::move(directories.back());
    directories.pop_back();
    const std::string below = dir.empty() ? dir : dir + "/";
    const io::Directory* listed = tree.open(dir);
    const bool whole = listed && listed->list([&](const io::DirectoryEntry& entry) {
      const bool directory = entry.kind == io::DirectoryEntry::Kind::Directory;
      const std::string path = below + entry.name;
      if ((!directory && entry.kind != io::DirectoryEntry::Kind::Regular) || excludes.excludes(path, directory)) return;
      if (directory)
        directories.push_back(path);
      else
        inputs.files.push_back(Input{prefix + path, entry.size, index, prefix.size()});
    });
    if (!whole) cannotRead(dir.empty() ? operand : prefix + dir, std::strerror(errno));
  }
  // std::string compares as unsigned bytes: the order of LC_ALL=C sort.
  std::sort(inputs.files.begin() + static_cast<std::ptrdiff_t>(first), inputs.files.end(),
            [](const Input& a, const Input& b) { return a.path < b.path; });
}

}  // namespace

Inputs collectInputs(const std::vector<std::string>& operands, const Excludes& excludes, const CannotRead& cannotRead) {
  Inputs inputs;
  for (const std::string& operand : operands) {
    std::error_code error;
    if (std::filesystem::is_directory(operand, error))
      filesBelow(operand, inputs.directories.size(), inputs, excludes, cannotRead);
    else
      inputs.files.push_back(operandInput(operand));
  }
  return inputs;
}

std::optional<io::File> InputOpener::open(const Input& input) {
  if (!input.directory) return io::File::open(input.path, io::File::Mode::ReadOnly);
  if (treeOf_ != input.directory) {
    treeOf_ = input.directory;
    tree_.reset();
    const WalkedDirectory& walked = inputs_.directories[*input.directory];
    std::optional<io::Directory> top = io::Directory::open(walked.path);
    if (top && top->id() == walked.id) tree_.emplace(std::move(*top));
  }
  if (!tree_) {
    errno = ENOENT;  // the operand is no longer the directory walked: no file stands at the path below it
    return std::nullopt;
  }
  const std::string_view below = std::string_view(input.path).substr(input.below);
  const size_t slash = below.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view() : below.substr(0, slash);
  const io::Directory* opened = tree_->open(dir);
  if (!opened) return std::nullopt;
  return opened->openFile(below.substr(slash + 1), input.path);
}

}  // namespace ftindex::tool
