// A TEXTFILE of its own in a temporary directory, for the tests of the text layer: created and
// opened as a database creates a new one (db/database.cpp), beside the input files a test writes.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "support/tempdir.h"
#include "text/textstore.h"
#include "util/directory.h"
#include "util/mappedfile.h"
#include "util/types.h"

namespace ftindex::testing {

class TextFile {
 public:
  TextFile() {
    std::optional<io::Directory> at = io::Directory::open(dir_.path());
    std::optional<io::File> file = at ? at->openEntry(TEXTFILE, io::File::Mode::CreateNew) : std::nullopt;
    if (!file) throw std::runtime_error("cannot create " + dir_.file(TEXTFILE));
    store_ = TextStore(io::MappedFile(std::move(*file), io::MappedFile::Access::Write));
  }

  TextStore& store() { return store_; }
  io::MappedFile& file() { return store_.file(); }

  // The path of TEXTFILE, as its conditions name it, and its bytes as the system reads them.
  std::string path() const { return dir_.file(TEXTFILE); }
  std::string bytes() const { return dir_.read(TEXTFILE); }

  // Writes an input document into the directory and returns its path.
  std::string document(const std::string& name, const std::string& text) const {
    dir_.write(name, text);
    return dir_.file(name);
  }

 private:
  TempDir dir_;
  TextStore store_;
};

}  // namespace ftindex::testing
