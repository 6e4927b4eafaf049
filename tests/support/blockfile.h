// A POSTINGSFILE of its own in a temporary directory, for the tests of the postings layer: created
// and initialized as a database creates a new one (db/database.cpp), with the size classes of the
// growth factor given.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "postings/blockstore.h"
#include "postings/sizeclass.h"
#include "support/tempdir.h"
#include "util/directory.h"
#include "util/mappedfile.h"
#include "util/types.h"

namespace ftindex::testing {

class BlockFile {
 public:
  explicit BlockFile(double gf = 1.5) {
    std::optional<io::Directory> at = io::Directory::open(dir_.path());
    std::optional<io::File> file = at ? at->openEntry(POSTINGSFILE, io::File::Mode::CreateNew) : std::nullopt;
    if (!file) throw std::runtime_error("cannot create " + dir_.file(POSTINGSFILE));
    store_ = BlockStore(io::MappedFile(std::move(*file), io::MappedFile::Access::Store), buildListSize(gf));
    initializePostingsFile(store_);
  }

  BlockStore& store() { return store_; }
  io::MappedFile& file() { return store_.file(); }
  const CapacityTable& LISTSIZE() const { return store_.LISTSIZE(); }

  // The bytes of POSTINGSFILE as the system reads them.
  std::string bytes() const { return dir_.read(POSTINGSFILE); }

 private:
  TempDir dir_;
  BlockStore store_;
};

}  // namespace ftindex::testing
