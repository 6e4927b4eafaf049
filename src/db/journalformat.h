// The bytes of JOURNAL, and what a hot journal must be before it may be undone. Pure: no I/O
// (db/journal.h keeps the file).
//
// The header, 128 bytes, integers little-endian:
//
//   offset size
//    0     8    the state: "FTJRNHOT" while a transaction is in progress (the journal is hot),
//               "FTJRNEND" when none is
//    8     4    the number of records after the header
//   12     4    the bitwise complement of the count: the count and its complement are one
//               aligned 8-byte word, stored at once, so that no instant shows one without the
//               other (a checksum of its own would cost each record more than its own does)
//   16     4    crc32c of bytes 20..127
//   20     4    zeros
//   24    96    for each of B-TREE_FILE, POSTINGSFILE, TEXTFILE and DOCNAMES, in that order, when
//               the transaction began: its size (8), its device (8) and its inode (8); all
//               three 0 for a file that was not open
//  120     8    zeros
//
// and each record, from offset 128 on, one after another, each at a multiple of 8:
//
//   offset size
//    0     4    crc32c of the rest of the record, its padding included
//    4     4    the file, as its place in the list above
//    8     4    the offset of the bytes kept in that file
//   12     4    their number N
//   16     N    the bytes as they were before the change the record came before, then zeros to a
//               multiple of 8
//
// A record is counted only once it is whole, and the change it keeps is made only once it is
// counted; so a process killed at any instant leaves a journal whose counted records hold every
// byte the transaction changed below the sizes the header gives. The state goes from END to HOT by
// one 8-byte store, after the header is whole, and back by another once the transaction is done.
//
// What a hot journal must be before it is undone, since undoing it writes into the database: the
// header's checksum holds and the count agrees with its complement; every counted record lies
// within the journal and its checksum holds; each file it names is the file it was when the
// transaction began (same device and inode: a journal copied from another database, or left from
// before a rebuild replaced the files, names other files); a record lies within what its file held
// then; and the sizes it would give the files are sizes a transaction can have started from. A
// transaction only appends to TEXTFILE (one document at most) and to DOCNAMES (two records at
// most), cuts nothing but what it appended or what its records keep, and starts from a database
// whose files hold at least their empty form. So a size never makes a file larger than it is unless
// its records give back every byte of the difference, is never below the file's floor (one page for
// B-TREE_FILE, the header for POSTINGSFILE, the magic for DOCNAMES), cuts from TEXTFILE one
// document at most (a TAG and the text after it) and from DOCNAMES no more than two records can
// hold.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "util/file.h"
#include "util/status.h"

namespace ftindex::journal {

// The files a journal keeps, in the order of its header.
inline constexpr int kFiles = 4;
enum FileIndex { kTree = 0, kPostings = 1, kText = 2, kNames = 3 };

inline constexpr int64_t kHeaderSize = 128;
inline constexpr int64_t kCountAt = 8;  // the 8-byte word of the count and its complement
inline constexpr int64_t kRecordHeaderSize = 16;

// A file of a database as a transaction found it when it began, or as an undo finds it now.
struct FileState {
  bool open = false;  // false: the database had no such file open
  io::FileId id;
  int64_t size = 0;
};
using FileStates = std::array<FileState, kFiles>;

// The smallest each file of a database can be (see the top of this header).
using Floors = std::array<int64_t, kFiles>;

enum class State {
  None,     // no journal, an empty one, or one that no transaction is in
  Hot,      // a transaction was in progress: it must be undone
  Damaged,  // neither: what it says can't be known
};

// The state of a journal whose first bytes are `bytes` (its header, or all of it if shorter). A
// file shorter than the header is None when it is the start of a header of no transaction (a
// creation that was stopped), and so is the header a build before the checksums left when its last
// transaction ended; a hot journal of that build is Damaged, since its records can't be checked.
State stateOf(std::string_view bytes);

// Why a journal whose first bytes are `bytes` and whose state is Damaged can't be undone: it was
// written by a build before the checksums, or its header is damaged (a Corrupted status).
Status whyDamaged(std::string_view bytes);

// The header of a journal in which no transaction is in progress.
std::array<unsigned char, kHeaderSize> endedHeader();

// The 8 bytes of the state in the header, as one number to be stored at offset 0 at once.
uint64_t stateWord(State state);

// Writes the files' states when a transaction begins into bytes 16..127 of `header`.
void writeStart(unsigned char* header, const FileStates& start);

// The count word for `count` records: one number to be stored at offset kCountAt at once.
uint64_t countWord(uint32_t count);

// The bytes a record of `n` bytes takes in the journal.
inline int64_t recordSize(size_t n) { return kRecordHeaderSize + (static_cast<int64_t>(n) + 7) / 8 * 8; }

// Completes the record at `record`, whose `n` bytes kept are in place after its header: its
// file, offset, length, padding and checksum.
void sealRecord(unsigned char* record, int file, int64_t offset, size_t n);

// True when the record at `record`, of `n` bytes kept, is whole as sealRecord leaves it: its
// checksum holds.
bool sealed(const unsigned char* record, size_t n);

// One counted record of a hot journal.
struct Record {
  int file = 0;
  int64_t offset = 0;
  std::string_view bytes;  // as they were before the change, within the journal's bytes
};

// What undoing a hot journal does: every file that was open back to its size, then the records
// written back from the last to the first.
struct Undo {
  std::array<int64_t, kFiles> sizes{};  // -1 for a file that was not open
  std::vector<Record> records;
};

// The undo that the hot journal `journal` (all its bytes) describes over the files as they are
// now, or Corrupted with the reason it can't be trusted ("a record fails its checksum", "it was
// made for another B-TREE_FILE"): its checksums, the files it names and where its records lie,
// as the top of this header says. REQUIRES: stateOf(journal) == State::Hot.
Result<Undo> readUndo(std::string_view journal, const FileStates& now);

// Ok when the sizes `undo` gives the files are sizes a transaction can have started from, over the
// files as they are now (`now`, with `bytes` their contents); Corrupted with the reason otherwise
// ("a size that would grow TEXTFILE"). A journal a killed process left is checked so before it is
// undone; a transaction undone by the process that made it needs no such check.
Status checkSizes(const Undo& undo, const FileStates& now, const std::array<std::string_view, kFiles>& bytes,
                  const Floors& floors);

}  // namespace ftindex::journal
