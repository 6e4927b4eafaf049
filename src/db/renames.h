// How a rebuild puts its new files in place, so that only its own files, whole, ever are.
//
// A rebuild writes each new file as NAME.rebuild beside NAME and syncs it. Then it writes RENAMES,
// the record of what it is about to rename, whole and synced under a name of its own and renamed
// into place, and only then renames each new file over its old one (POSTINGSFILE, DOCNAMES and
// TEXTFILE first, B-TREE_FILE last), syncs the directory and removes RENAMES. RENAMES names each
// new file by the device and inode it was written to and by its size: a rebuild stopped between
// its renames is completed by the next writer with exactly those files, and a NAME.rebuild that
// is not one of them (left by a rebuild stopped before it wrote RENAMES, or put there by anyone
// else) is never renamed into place, only removed.
//
// RENAMES, integers little-endian:
//
//   offset size
//    0     8    "FTRENAME"
//    8     ...  the record, and then the same record again, so that damage to one copy leaves the
//               other; each copy:
//                 0   4    crc32c of the rest of the copy
//                 4   4    the number N of new files, at most 4
//                 8  32N   for each, in the order of the renames: the file (4: its place in
//                          B-TREE_FILE, POSTINGSFILE, TEXTFILE, DOCNAMES), zeros (4), the device
//                          (8), the inode (8) and the size (8) of the new file
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/journalformat.h"
#include "db/namestore.h"
#include "util/directory.h"
#include "util/file.h"
#include "util/notice.h"
#include "util/status.h"
#include "util/types.h"

namespace ftindex {

inline constexpr const char* RENAMESFILE = "RENAMES";
// Where a rebuild writes its new files, beside the ones they replace.
inline constexpr const char* kRebuildSuffix = ".rebuild";

// The files a rebuild may replace, as RENAMES numbers them: in the order of the journal's files
// (journal::FileIndex).
inline constexpr const char* kReplaceableFiles[journal::kFiles] = {BTREEFILE, POSTINGSFILE, TEXTFILE, DOCNAMESFILE};

// One new file of a rebuild, as RENAMES names it.
struct NewFile {
  int file = 0;  // a journal::FileIndex
  io::FileId id;
  int64_t size = 0;
  bool operator==(const NewFile&) const = default;
};

// The bytes of RENAMES for `files`, in the order they are to be renamed. Pure.
std::string encodeRenames(const std::vector<NewFile>& files);

// The files RENAMES of `bytes` names, from the first copy that is whole and whose checksum holds;
// Corrupted, with the reason, when neither is. Pure.
Result<std::vector<NewFile>> decodeRenames(std::string_view bytes);

// Puts the new files of a rebuild in place in directory `at`, each of `files` lying whole and
// synced at its NAME.rebuild, in two steps. recordRenames writes RENAMES; raises an I/O error
// when that fails, with nothing of it left. From its return on, the renames are as good as made:
// renameIntoPlace renames each new file over NAME in its order, syncs the directory and removes
// RENAMES, and if it fails or is stopped, the next writer completes them
// (finishInterruptedRebuild).
void recordRenames(const io::Directory& at, const std::vector<NewFile>& files);
void renameIntoPlace(const io::Directory& at, const std::vector<NewFile>& files);

// True when a rebuild in `at` was stopped while it put its files in place: RENAMES is there. A
// program that only reads refuses such a database until a writer completes it.
bool rebuildInterrupted(const io::Directory& at);

// For a writer, before it opens the files: completes the renames of a rebuild that RENAMES
// records (told to `repaired`, Notice::Kind::FinishedRebuild), then removes every NAME.rebuild, and
// RENAMES.new, that no such rebuild is putting in place, each told to `repaired`
// (Notice::Kind::RemovedLeftover).
// `beforeChange` is called once before the first rename or removal (to raise the change count;
// it may raise). Refused, with nothing changed, when RENAMES is damaged in both its copies or a
// file it names is neither waiting nor in place. REQUIRES: the lock, held exclusively.
Status finishInterruptedRebuild(const io::Directory& at, const std::function<void()>& beforeChange,
                                const NoticeCallback& repaired);

}  // namespace ftindex
