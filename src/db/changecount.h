// CHANGES: the count of the changes made to a database, so that a program that takes the lock
// again after others held it knows, with one read, whether what it keeps of the files (their
// mappings, their sizes, the records of DOCNAMES, the journal) is still theirs.
//
// The file holds one 64-bit little-endian number, and is created by the first writer that raises
// it. Every writer raises it, under the exclusive lock, before it changes anything that another
// program may keep: before the first store of each transaction (the journal does, so a transaction
// that changes nothing leaves it alone), before a rebuild renames its files into place, and when an
// open creates, converts or puts back a file. A transaction undone later still raised it, which
// costs a reader one needless reopening and nothing else; a writer killed after raising it leaves
// the count raised, so that the next one to take the lock looks again. A missing file reads as 0.
#pragma once

#include <cstdint>
#include <string>

#include "util/directory.h"
#include "util/file.h"

namespace ftindex {

inline constexpr const char* CHANGESFILE = "CHANGES";

class ChangeCount {
 public:
  // Opens the count in directory `at` (never through a symbolic link) and remembers what it
  // holds as seen. A missing file is tried again at each read, and created by the first raise.
  void open(const io::Directory& at);

  bool isOpen() const { return dir_.has_value(); }
  const std::string& path() const { return path_; }

  // True when the count differs from the one this program last saw (read or raised): another
  // program changed the database meanwhile. The count read is then the one seen.
  bool changedElsewhere();

  // Raises the count by one, and sees it. False when the file can't be written (errno tells
  // why).
  bool raise();

  // Closes the file; a later read or raise opens it again.
  void close() { file_.close(); }

 private:
  // Opens the file unless it is open, to be written where it can be (created when `create`
  // says so, which a file open only to be read is opened again for). False when it is not open.
  bool reopen(bool create);
  uint64_t read();

  std::optional<io::Directory> dir_;  // where it lives, opened again for the count's own use
  std::string path_;
  io::File file_;
  uint64_t seen_ = 0;
};

}  // namespace ftindex
