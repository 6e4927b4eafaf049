// Real text for end-to-end tests: the system's own documentation, which nobody here wrote.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ftindex::testing {

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Up to `most` of the files /usr/share/doc/*/copyright, in the order of their paths. Identical
// copies are kept once, and files holding a TAG byte are left out (it would split the document).
inline std::vector<std::string> realDocuments(size_t most) {
  std::set<std::string> seen;
  std::vector<std::filesystem::path> paths;
  for (const auto& dir : std::filesystem::directory_iterator("/usr/share/doc")) {
    std::filesystem::path copyright = dir.path() / "copyright";
    if (std::filesystem::is_regular_file(copyright)) paths.push_back(copyright);
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> docs;
  for (const auto& p : paths) {
    std::string text = slurp(p);
    if (docs.size() < most && text.find('\x16') == std::string::npos && seen.insert(text).second)
      docs.push_back(text);
  }
  return docs;
}

}  // namespace ftindex::testing
