/*
 * Makes names absolute by editing text alone; only workingDirectory asks the system anything.
 */
#include "util/path.h"

#include <system_error>
#include <filesystem>

namespace ftindex::io {

std::string absoluteName(std::string_view cwd, std::string_view path) {
  std::string joined = path.starts_with('/') ? std::string(path) : std::string(cwd) + "/" + std::string(path);
  std::string name;
  // Takes the text up to each '/' in turn: "/w/./d//e/" gives "", "w", ".", "d", "" and "e", and
  // the name becomes "/w/d/e".
  for (size_t start = 0; start < joined.size();) {
    size_t end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string_view component = std::string_view(joined).substr(start, end - start);
    if (!component.empty() && component != ".") (name += '/') += component;
    start = end + 1;
  }
  // Nothing is left of "/" or "/.", so the root is put back.
  return name.empty() ? "/" : name;
}

std::optional<std::string> documentName(const std::optional<std::string>& cwd, std::string_view path) {
  if (!cwd && !path.starts_with('/')) return std::nullopt;
  // The "/" stands in only when `path` is absolute, and absoluteName then ignores it.
  return absoluteName(cwd.value_or("/"), path);
}

std::optional<std::string> workingDirectory() {
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return cwd.string();
}

}  // namespace ftindex::io
