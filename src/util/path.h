// File names as a document's name records them: absolute, and naming the file that was opened.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ftindex::io {

// The absolute name of `path` opened from the working directory `cwd` (itself absolute): `path`
// when it starts with '/', else `cwd`, a '/' and `path`. Components "." and empty ones (repeated
// or trailing slashes) are left out, which changes nothing that the name opens; ".." and symbolic
// links are kept as they are, since resolving them could name another file than the one opened.
std::string absoluteName(std::string_view cwd, std::string_view path);

// The name a document inserted from `path` is recorded under: absoluteName against `cwd`, the
// working directory; nullopt when `path` is relative and the working directory has no name.
std::optional<std::string> documentName(const std::optional<std::string>& cwd, std::string_view path);

// The working directory, or nullopt when the system can't name it (it was removed, or its name
// is too long).
std::optional<std::string> workingDirectory();

}  // namespace ftindex::io
