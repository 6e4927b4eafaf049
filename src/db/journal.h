// The rollback journal, which makes every change to a database one transaction: made whole, or not
// at all, whatever stops it (a failed write, a refusal or damage met midway, a kill at any
// instant).
//
// JOURNAL, beside the database's files, holds while a transaction is in progress what the
// transaction needs to put every file back as it was when the transaction began: each file's size
// and identity then, and the original bytes of every part of them the transaction overwrote, moved
// or cut off. Bytes a file gained during the transaction need nothing: putting the file back to its
// old size removes them. Its bytes are db/journalformat.h's.
//
// The order of stores is what makes a kill at any instant safe. A transaction writes nothing to the
// journal until it first changes a file; then, before that change, the files' states and a count of
// 0, and only then the state HOT. Before each change that reaches below a file's size at the start,
// the bytes it changes (whole 64-byte pieces, each kept once per transaction, as they were before
// the transaction touched them) go into a record, then the count is raised, then the change is
// made; a move of bytes within a file keeps every byte it overwrites, and a cut the bytes it
// removes. So whatever a kill leaves of a change (none of it, a part, all), writing the records
// back gives the bytes the transaction found. Stores into the journal's mapping are in the system's
// cache of the file at once, like those into the database's own mappings, and are made in this
// order (each word that counts or opens a transaction stored at once, after what it covers). A
// transaction ends by cutting the files back to their exact sizes and then storing the state END.
//
// Undoing a transaction (at once after a failure, or by the next writer after a kill) puts each
// file back to its old size, then writes the records back from the newest to the oldest. A journal
// a killed process left is first checked (db/journalformat.h): one that is damaged, names other
// files, or gives sizes no transaction can have started from is not applied, and nothing is
// written. Nothing is synced: a power loss is out of reach, as for the files themselves.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "db/changecount.h"
#include "db/journalformat.h"
#include "util/mappedfile.h"
#include "util/status.h"

namespace ftindex {

inline constexpr const char* JOURNALFILE = "JOURNAL";

class Journal : public io::ChangeWatcher {
 public:
  // The files a journal keeps, in the order of their sizes in its header.
  static constexpr int kFiles = journal::kFiles;
  using Files = std::array<io::MappedFile*, kFiles>;

  Journal() = default;
  // Closes it, leaving the file (closeKeepingFile): removing it is for whoever holds the lock
  // exclusively when it closes the database.
  ~Journal() { closeKeepingFile(); }
  // The files it watches point at it.
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Opens the journal of the database in directory `at` (never through a symbolic link) for a
  // program that changes the database, creating it when it is missing (with the header of no
  // transaction, written at once). A journal that can be neither opened nor made is an I/O error, a
  // link refused (io::symbolicLink).
  Status open(const io::Directory& at);

  // The state of the journal in directory `at` (journalformat.h): whether it holds an
  // interrupted transaction. Reads its header and nothing else; one that can't be read is Damaged.
  static journal::State stateAt(const io::Directory& at);

  // Why the journal in directory `at`, whose state is Damaged, can't be undone
  // (journal::whyDamaged), or that it can't be read.
  static Status whyDamagedAt(const io::Directory& at);

  // Keeps the changes to `files` (B-TREE_FILE, POSTINGSFILE, TEXTFILE, DOCNAMES; null for one
  // that is not open) from now on. REQUIRES: open.
  void keep(const Files& files);

  // Raises `changes` before the first store of each transaction (db/changecount.h), so that a
  // transaction that changes nothing leaves the count as it was; a count that can't be raised fails
  // the transaction's first change, and so the transaction. Null: nothing is told.
  void announceTo(ChangeCount* changes) { changes_ = changes; }

  // True when the journal's file is still the one at its path: another program that closed the
  // database may have removed it, and a writer then opens a new one (open).
  bool current() const;

  // True when the file holds an interrupted transaction.
  bool hot() const;

  // Ok when the interrupted transaction the journal in directory `at` holds can be undone over
  // `files` (open to be read, or not open), with `floors` the smallest each file of the database
  // can be; Corrupted with the reason otherwise (db/journalformat.h). Reads, and writes nothing:
  // for a program that can't undo it but tells whether another can.
  static Status checkAt(const io::Directory& at, const Files& files, const journal::Floors& floors);

  // Undoes the interrupted transaction the file holds (hot()) over the files kept, once it passes
  // the checks of checkAt: a journal that fails them is Corrupted, with the reason, and nothing is
  // written. The change count is raised before the first write; a file that the transaction changed
  // and that can't be written now is refused.
  Status undoInterrupted(const journal::Floors& floors);

  bool inTransaction() const { return inTransaction_; }

  // A transaction begins: nothing is written until its first change. REQUIRES: no transaction in
  // progress.
  void begin();
  // The transaction is done: the files are cut back to their exact sizes, then the journal is
  // cleared.
  void commit();
  // The transaction is undone: every file as it was when it began. Raises an I/O error only when a
  // file can't be put back; the journal then stays hot for the next writer.
  void rollback();

  // Stops keeping, and removes the journal's file unless it is hot; true when it removed it.
  // REQUIRES: the lock held exclusively, since another program may be using the file.
  bool close();
  // Stops keeping, and leaves the journal's file where it is, for whoever uses it next.
  void closeKeepingFile();

  bool isOpen() const { return file_.isOpen(); }

  // The changes of a transaction, told by the files (io::ChangeWatcher).
  void beforeChange(const io::MappedFile& file, int64_t offset, size_t n) override;
  void beforeResize(const io::MappedFile& file, int64_t length) override;

 private:
  int indexOf(const io::MappedFile& file) const;
  // Writes the files' states, then the state HOT: the transaction becomes undoable.
  void start();
  // Makes the journal's file at least `needed` bytes long.
  void grow(int64_t needed);
  // Appends a record of the `n` bytes of file `index` at `offset` as they are now.
  void keepBytes(int index, int64_t offset, size_t n);
  // Marks the 64-byte pieces from `first` to `last` of file `index` kept; calls `keep(from, to)`
  // for each run of them that was not kept before.
  template <typename Keep>
  void markPieces(int index, int64_t first, int64_t last, Keep keep);
  // Watches every file from `marks` on.
  void watchFrom(const std::array<int64_t, kFiles>& marks);
  // The journal's bytes, where they lie in its mapping.
  std::string_view bytes() const;
  // The files kept, as they are now.
  journal::FileStates filesNow() const;
  // Puts every file back as `undo` says.
  void apply(const journal::Undo& undo);
  // Stores the state END and forgets the transaction.
  void finish();

  io::MappedFile file_;
  std::optional<io::Directory> dir_;  // where it lives, opened again for the journal's own use
  std::string path_;
  ChangeCount* changes_ = nullptr;
  Files files_{};
  bool inTransaction_ = false;
  bool started_ = false;  // the transaction has written its header
  std::array<int64_t, kFiles> sizes_{};  // of the files when the transaction began
  int64_t end_ = journal::kHeaderSize;   // where the next record goes
  unsigned char* header_ = nullptr;      // in the mapping, once the transaction has written it
  uint32_t records_ = 0;
  // The pieces kept in this transaction, a bit for each piece the file held when it began, and the
  // words of bits set, so that clearing them costs what the transaction used.
  std::array<std::vector<uint64_t>, kFiles> kept_;
  std::vector<std::pair<int, size_t>> taken_;
};

}  // namespace ftindex
