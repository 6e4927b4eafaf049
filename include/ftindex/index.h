// ftindex: a disk-resident full-text index of plain-text documents.
//
// The public interface of the ftindex core library, the only header a user of the installed
// package includes:
//
//   find_package(ftindex REQUIRED)
//   target_link_libraries(app PRIVATE ftindex::core)
//
//   #include <ftindex/index.h>
//   ftindex::Index index("my-db");                 // a directory holding "parms"
//   int64_t doc = index.insert("notes.txt");
//   for (int64_t d : index.search("Tree")) std::cout << index.document(d);
//
// A database is a directory with four files: "parms" (the page size and the growth factor of
// posting blocks, e.g. "256 1.5"), B-TREE_FILE, POSTINGSFILE and TEXTFILE, the same files the
// ftindex console and ftindex-tool work on. Keys are words of letters, lower-cased; common English
// words are not indexed; only about the first eight letters of a word tell keys apart.
//
// An Index owns its database for as long as it lives: it holds an exclusive lock on the directory
// (flock), so that no console, ftindex-tool or other Index can open the database meanwhile, and
// it reads and changes the files through memory mappings. One Index per database at a time;
// an Index is used from one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ftindex {

// What a call throws when it can't do its work: the message says why. A database left by a
// failed call is as consistent as the file system made it; check() tells.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Index {
 public:
  // Opens the database in `dir`, which must hold "parms", creating any of the other three files
  // that is missing, empty, as the console does. A database that another program or Index has
  // open is refused: the Error says that the directory is in use by another process.
  explicit Index(const std::string& dir);
  ~Index();
  Index(Index&&) noexcept;
  Index& operator=(Index&&) noexcept;

  // Adds the regular file at `path` as a new document and indexes its words; returns the
  // document's offset in TEXTFILE, which identifies it. Words too long to be keys are skipped.
  // A file that can't be inserted is refused with an Error and the database is left as it was:
  // one that can't be opened or isn't a regular file, and one that holds the byte 0x16, which
  // separates documents in TEXTFILE ("Error: PATH contains the byte 0x16 that separates
  // documents - not inserted").
  int64_t insert(const std::string& path);

  // The offsets of the documents that contain `word`, in the order they were inserted (a
  // document twice when two of its words count as the same key). Case does not matter; a common
  // word or one that is not all letters gives none.
  std::vector<int64_t> search(const std::string& word);

  // The text of the document at `offset`, as it was inserted.
  std::string document(int64_t offset);

  // The problems that ftindex-tool check finds, one line each, naming the page, key or offset at
  // fault; empty for a sound database. `deep` also compares every posting list with what indexing
  // the documents again would give. Reads only.
  std::vector<std::string> check(bool deep = false);

  // Builds a fresh index from TEXTFILE alone and puts it in place of the old one, as
  // ftindex-tool rebuild does: bytes before the first document of TEXTFILE (a damaged first
  // byte) belong to no document and are skipped, and check() goes on naming them; a TEXTFILE
  // without any document gives an empty index. TEXTFILE is only read.
  void rebuild();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ftindex
