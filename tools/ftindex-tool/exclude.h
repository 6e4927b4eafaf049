// The --exclude patterns of add: simple globs, as rsync reads them, matched against the paths of
// the files and directories found below a directory operand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ftindex::tool {

// True when `text` matches `glob` whole: '*' matches any run of characters but '/', "**" any run
// at all, '?' one character but '/', "[...]" one character of a class ("[a-z_]"; "[!...]" or
// "[^...]" one not in it; a ']' first stands for itself; never '/'), '\' makes the character
// after it stand for itself. A '[' that no ']' closes is a '[' like any other character.
bool globMatches(std::string_view glob, std::string_view text);

// One pattern. Without a '/', it is matched against the last component of a path, at any depth;
// with one, against the whole path below the operand (a '/' in front only says so). A pattern
// that ends with '/' matches directories only. What matches a directory excludes everything
// below it.
class ExcludePattern {
 public:
  explicit ExcludePattern(std::string_view pattern);

  // True when the entry at `path`, below the operand (components joined by '/'), is excluded;
  // `directory` says whether it is a directory.
  bool excludes(std::string_view path, bool directory) const;

 private:
  std::string glob_;
  bool wholePath_ = false;
  bool directoriesOnly_ = false;
};

// Every pattern given; an entry is excluded when one of them excludes it.
class Excludes {
 public:
  Excludes() = default;
  explicit Excludes(const std::vector<std::string>& patterns);

  bool excludes(std::string_view path, bool directory) const;

 private:
  std::vector<ExcludePattern> patterns_;
};

}  // namespace ftindex::tool
