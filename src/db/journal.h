// The rollback journal, which makes every change to a database one unit: made whole, or not at
// all, whatever stops it (a failed write, a refusal or damage met midway, a kill at any instant).
//
// JOURNAL, beside the database's files, holds while a unit is in progress what the unit needs to
// put every file back as it was when the unit began: the files' sizes then, and the original
// bytes of every part of them the unit overwrote or cut off. Bytes a file gained during the unit
// need nothing: putting the file back to its old size removes them.
//
//   offset size
//    0     8    "FTJOURN1" while a unit is in progress (the journal is hot); zeros once it ended
//    8     4    the number of records after the header (32-bit little-endian, as every integer)
//   12     4    CRC-32C of bytes 16..47
//   16    32    the sizes of B-TREE_FILE, POSTINGSFILE, TEXTFILE and DOCNAMES when the unit began,
//               64 bits each
//   48    16    zeros
//   64          records, each: the file (4 bytes: its place in the list of sizes), the offset (4)
//               and the length N (4) of the bytes kept, the number M (4) of bytes that moved
//               down over them (0 for a record of bytes that were overwritten or cut), then the
//               N bytes as they were before the record was written, padded with zeros to a
//               multiple of 8
//
// The order of stores is what makes a kill at any instant safe. A unit writes nothing to the
// journal until it first changes a file; then, before that change, the sizes and a count of 0,
// and only then the magic. Before each change that reaches below a file's size at the start,
// the bytes it overwrites (whole 64-byte pieces, each kept once per unit) go into a record, then
// the count is raised, then the change is made; a cut keeps the bytes it removes the same way.
// A move of M bytes down over N (a posting list closing the gap of a document taken out of it)
// keeps just the N bytes it overwrites, with M: undone, the M bytes move back up and the N are
// written back; the pieces it moved count as not kept, so that a later change keeps them anew.
// Stores into the journal's mapping are in the system's cache of the file at once, like those
// into the database's own mappings, so a process killed anywhere leaves a journal that describes
// every change it made. A unit ends by cutting the files back to their exact sizes and then
// clearing the magic: from that store on it is done.
//
// Undoing a unit (at once after a failure, or by the next writer after a kill) puts each file
// back to its old size, then undoes the records from the newest to the oldest, each undoing the
// change it came before, so that the files go back through every state of the unit to the one
// it found; then clears the magic. Nothing is synced: a power loss is out of reach, as for the files themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/changecount.h"
#include "util/mappedfile.h"
#include "util/status.h"

namespace ftindex {

inline constexpr const char* JOURNALFILE = "JOURNAL";
inline constexpr int64_t JOURNALHEADERSIZE = 64;

class Journal : public io::ChangeWatcher {
 public:
  // The files a journal keeps, in the order of their sizes in its header.
  static constexpr int kFiles = 4;
  using Files = std::array<io::MappedFile*, kFiles>;

  Journal() = default;
  // Closes it, leaving the file (closeKeepingFile): removing it is for whoever holds the lock
  // exclusively when it closes the database.
  ~Journal() { closeKeepingFile(); }
  // The files it watches point at it.
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Opens the journal at `path` for a program that changes the database, creating it empty when
  // it is missing. A journal that can be neither opened nor made is an I/O error.
  Status open(const std::string& path);

  // True when `path` holds a hot journal: a unit that was interrupted. Reads nothing else.
  static bool isHot(const std::string& path);

  // Keeps the changes to `files` (B-TREE_FILE, POSTINGSFILE, TEXTFILE, DOCNAMES; null for one
  // that is not open) from now on. REQUIRES: open.
  void keep(const Files& files);

  // Raises `changes` before the first store of each unit (db/changecount.h), so that a unit that
  // changes nothing leaves the count as it was; a count that can't be raised fails the unit's
  // first change, and so the unit. Null: nothing is told.
  void announceTo(ChangeCount* changes) { changes_ = changes; }

  // True when the journal's file is still the one at its path: another program that closed the
  // database may have removed it, and a writer then opens a new one (open).
  bool current() const;

  // True when the file holds an interrupted unit.
  bool hot() const;

  // Undoes the interrupted unit the file holds (hot()). Damage in the journal (a record outside
  // it or outside its file) is Corrupted and nothing is written; a file that the unit changed and
  // that can't be written now is refused.
  Status undoInterrupted();

  bool inUnit() const { return inUnit_; }

  // A unit begins: nothing is written until its first change. REQUIRES: no unit in progress.
  void begin();
  // The unit is done: the files are cut back to their exact sizes, then the journal is cleared.
  void commit();
  // The unit is undone: every file as it was when it began. Raises an I/O error only when a file
  // can't be put back; the journal then stays hot for the next writer.
  void rollback();

  // Stops keeping, and removes the journal's file unless it is hot; true when it removed it.
  // REQUIRES: the lock held exclusively, since another program may be using the file.
  bool close();
  // Stops keeping, and leaves the journal's file where it is, for whoever uses it next.
  void closeKeepingFile();

  bool isOpen() const { return file_.isOpen(); }

  // The changes of a unit, told by the files (io::ChangeWatcher).
  void beforeChange(const io::MappedFile& file, int64_t offset, size_t n) override;
  void beforeResize(const io::MappedFile& file, int64_t length) override;
  void beforeMoveDown(const io::MappedFile& file, int64_t offset, size_t n, size_t moved) override;

 private:
  int indexOf(const io::MappedFile& file) const;
  // Writes the header and the magic: the unit becomes undoable.
  void start();
  // Makes the journal's file at least `needed` bytes long.
  void grow(int64_t needed);
  // Appends a record of the `n` bytes of file `index` at `offset` as they are now, over which
  // `moved` bytes are about to move down (0: they are about to be overwritten or cut).
  void keepBytes(int index, int64_t offset, size_t n, size_t moved = 0);
  // Marks the pieces of file `index` from byte `from` to byte `to` not kept.
  void forgetPieces(int index, int64_t from, int64_t to);
  // Marks the 64-byte pieces from `first` to `last` of file `index` kept; calls `keep(from, to)`
  // for each run of them that was not kept before.
  template <typename Keep>
  void markPieces(int index, int64_t first, int64_t last, Keep keep);
  // Watches every file from `marks` on.
  void watchFrom(const std::array<int64_t, kFiles>& marks);
  // Puts every file back from the header and records of the journal's file.
  void undo();
  // Clears the magic and forgets the unit.
  void finish();
  // Why the journal's records can't be undone, or ok.
  Status checkRecords() const;

  io::MappedFile file_;
  std::string path_;
  ChangeCount* changes_ = nullptr;
  Files files_{};
  bool inUnit_ = false;
  bool started_ = false;  // the unit has written its header
  std::array<int64_t, kFiles> sizes_{};  // of the files when the unit began
  int64_t end_ = JOURNALHEADERSIZE;      // where the next record goes
  unsigned char* header_ = nullptr;      // in the mapping, once the unit has written it
  uint32_t records_ = 0;
  // The pieces kept in this unit, a bit for each piece the file held when it began, and the
  // words of bits set, so that clearing them costs what the unit used.
  std::array<std::vector<uint64_t>, kFiles> kept_;
  std::vector<std::pair<int, size_t>> taken_;
};

}  // namespace ftindex
