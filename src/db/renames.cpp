/*
 * Makes the replacement of several files act as one step: a record of the new files is made
 * durable first, and the renames follow. A rebuild goes through recordRenames and then
 * renameIntoPlace; recovery decodes the same record, asks waitingOf which renames are still to be
 * made, and makes just those. The presence of RENAMES is the only state that links the two paths,
 * so it appears whole, by a rename, and goes only after the directory is synced.
 */
#include "db/renames.h"

#include <cerrno>
#include <cstring>

#include "util/crc32c.h"
#include "util/dirlock.h"
#include "util/le.h"

namespace ftindex {
namespace {

constexpr std::string_view kMagic{"FTRENAME"};
constexpr size_t kCopyHead = 8, kEntry = 32;
// RENAMES is a few hundred bytes; more than this is not read.
constexpr size_t kLargest = kMagic.size() + 2 * (kCopyHead + static_cast<size_t>(journal::kFiles) * kEntry);

// The buffer starts as zeros, so the four bytes after each file number, which nothing here sets,
// are written as zeros and are covered by the checksum.
std::string copyOf(const std::vector<NewFile>& files) {
  std::string copy(kCopyHead + kEntry * files.size(), '\0');
  unsigned char* bytes = reinterpret_cast<unsigned char*>(copy.data());
  io::put32(bytes + 4, static_cast<int32_t>(files.size()));
  for (size_t k = 0; k < files.size(); ++k) {
    unsigned char* entry = bytes + kCopyHead + kEntry * k;
    io::put32(entry, files[k].file);
    io::put64(entry + 8, files[k].id.device);
    io::put64(entry + 16, files[k].id.inode);
    io::put64(entry + 24, static_cast<uint64_t>(files[k].size));
  }
  // Comes last because it covers the count and all entries: with 4 files the copy is 8 + 128 = 136
  // bytes and the checksum is taken over 132.
  io::put32(bytes, static_cast<int32_t>(crc32c(bytes + 4, copy.size() - 4)));
  return copy;
}

// The files of the copy at the start of `bytes`; nullopt unless it is whole, its checksum holds
// and it names each file once at most.
std::optional<std::vector<NewFile>> readCopy(std::string_view bytes) {
  const unsigned char* at = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < kCopyHead) return std::nullopt;
  // Read as unsigned, so that a negative count becomes a large one and fails the limit below,
  // before it is used to size anything.
  const uint32_t n = static_cast<uint32_t>(io::get32(at + 4));
  if (n > static_cast<uint32_t>(journal::kFiles) || bytes.size() < kCopyHead + kEntry * n) return std::nullopt;
  const size_t length = kCopyHead + kEntry * n;
  if (static_cast<uint32_t>(io::get32(at)) != crc32c(at + 4, length - 4)) return std::nullopt;
  std::vector<NewFile> files;
  bool named[journal::kFiles] = {};
  for (uint32_t k = 0; k < n; ++k) {
    const unsigned char* entry = at + kCopyHead + kEntry * k;
    const int32_t file = io::get32(entry);
    // A matching checksum doesn't make the number usable: it indexes `named` here and
    // kReplaceableFiles later, so its range is tested first.
    if (file < 0 || file >= journal::kFiles || named[file]) return std::nullopt;
    named[file] = true;
    files.push_back(NewFile{file, io::FileId{io::get64(entry + 8), io::get64(entry + 16)},
                            static_cast<int64_t>(io::get64(entry + 24))});
  }
  return files;
}

std::string waitingName(int file) { return std::string(kReplaceableFiles[file]) + kRebuildSuffix; }

std::string renamesNew() { return std::string(RENAMESFILE) + ".new"; }

// The bytes of RENAMES in `at`, as many as it may hold and one more.
Result<std::string> readRenames(const io::Directory& at) {
  std::optional<io::File> f = at.openEntry(RENAMESFILE, io::File::Mode::ReadOnly);
  if (!f) return io::entryFailure(Status::Action::Open, at.pathOf(RENAMESFILE), errno);
  std::string bytes(kLargest + 1, '\0');
  // The resize trims the buffer to what was read, so a short file gives a short string for the
  // decoder to judge.
  Status read = statusOf([&] { bytes.resize(f->readAt(0, bytes.data(), bytes.size())); });
  if (!read.ok()) return read;
  return bytes;
}

// The rebuild RENAMES records in `at` can't be completed, for the reason `why`.
Status interruptedRebuildRefused(const io::Directory& at, Status why) {
  return Status::refused(Status::Condition::RebuildUnfinishable,
                         Status::Facts{.file = io::directoryName(at.path()), .name = at.pathOf(RENAMESFILE)})
      .because(std::move(why));
}

// The new files among `files` still waiting under their NAME.rebuild, in order; refused when one
// is neither waiting nor in place.
Result<std::vector<int>> waitingOf(const io::Directory& at, const std::vector<NewFile>& files) {
  // When a rebuild stopped after two of four renames, the first two files are found in place and
  // the last two are returned.
  std::vector<int> waiting;
  for (const NewFile& file : files) {
    const std::optional<io::FileFacts> beside = at.examineEntry(waitingName(file.file));
    // Both identity and size must match; another file under the waiting name is not accepted, and
    // the final name is tried instead.
    if (beside && beside->regular && beside->id == file.id && beside->size == file.size) {
      waiting.push_back(file.file);
      continue;
    }
    // A rename keeps device and inode, so a file that was already moved is recognised by its id
    // under its final name.
    const std::optional<io::FileFacts> placed = at.examineEntry(kReplaceableFiles[file.file]);
    if (!placed || placed->id != file.id)
      return interruptedRebuildRefused(at, Status::notFound(Status::Condition::RenamedFileMissing,
                                                            Status::Facts{.file = kReplaceableFiles[file.file]}));
  }
  return waiting;
}

}  // namespace

std::string encodeRenames(const std::vector<NewFile>& files) {
  const std::string copy = copyOf(files);
  return std::string(kMagic) + copy + copy;
}

// With two files and a damaged first copy, the second begins 8 + 64 = 72 bytes after the magic.
// Places 8 and 40 are tried before it, and readCopy turns them down by count, length or checksum.
Result<std::vector<NewFile>> decodeRenames(std::string_view bytes) {
  if (!bytes.starts_with(kMagic)) return Status::corrupted(Status::Condition::RenamesMagic);
  bytes.remove_prefix(kMagic.size());
  if (std::optional<std::vector<NewFile>> first = readCopy(bytes)) return std::move(*first);
  // The second copy starts where a whole first one would end; its length is its own to tell,
  // so each place a copy of 0 to 4 files could end is tried.
  for (size_t n = 0; n <= static_cast<size_t>(journal::kFiles); ++n)
    if (bytes.size() > kCopyHead + kEntry * n)
      if (std::optional<std::vector<NewFile>> second = readCopy(bytes.substr(kCopyHead + kEntry * n)))
        return std::move(*second);
  return Status::corrupted(Status::Condition::RenamesCopies);
}

void recordRenames(const io::Directory& at, const std::vector<NewFile>& files) {
  const std::string record = encodeRenames(files);
  // An earlier attempt may have left this name behind, and the file is to be created new.
  at.removeEntry(renamesNew());
  std::optional<io::File> f = at.openEntry(renamesNew(), io::File::Mode::CreateNew);
  if (!f) raise(io::entryFailure(Status::Action::Create, at.pathOf(renamesNew()), errno));
  try {
    f->writeAt(0, record.data(), record.size());
    // The contents must be durable before the rename, or a crash could leave the name RENAMES on
    // an incomplete record.
    f->sync();
    f->close();
    if (!at.renameEntry(renamesNew(), RENAMESFILE)) io::failed(Status::Action::Rename, at.pathOf(renamesNew()));
  } catch (const StatusError&) {
    // Covers a failed write, sync, close or rename alike: the temporary file goes, and the error
    // travels on to the caller.
    at.removeEntry(renamesNew());
    throw;
  }
  // Makes the record's name durable before the caller starts renaming; otherwise a crash could
  // keep some renames and lose the record that explains them.
  at.sync();
}

void renameIntoPlace(const io::Directory& at, const std::vector<NewFile>& files) {
  for (const NewFile& file : files)
    if (!at.renameEntry(waitingName(file.file), kReplaceableFiles[file.file]))
      io::failed(Status::Action::Rename, at.pathOf(waitingName(file.file)) + " to " + at.pathOf(kReplaceableFiles[file.file]));
  // The renames must be durable before the record goes, or a crash could bring back old names with
  // nothing left to complete them.
  at.sync();
  // The result is not checked: if the record stays, finishInterruptedRebuild finds the files in
  // place, renames nothing and removes it.
  at.removeEntry(RENAMESFILE);
}

bool rebuildInterrupted(const io::Directory& at) { return at.examineEntry(RENAMESFILE).has_value(); }

Status finishInterruptedRebuild(const io::Directory& at, const std::function<void()>& beforeChange,
                                const NoticeCallback& repaired) {
  return statusOf([&] {
    bool changing = false;
    // Called ahead of every modification, but runs beforeChange only the first time. If
    // beforeChange raises, nothing has been touched yet.
    auto change = [&] {
      if (!changing && beforeChange) beforeChange();
      changing = true;
    };
    if (rebuildInterrupted(at)) {
      Result<std::string> bytes = readRenames(at);
      if (!bytes.ok()) raise(bytes.status());
      Result<std::vector<NewFile>> files = decodeRenames(*bytes);
      if (!files.ok())
        raise(interruptedRebuildRefused(
            at, Status::corrupted(Status::Condition::RenamesDamaged).because(files.status())));
      // The last check that can refuse; everything up to here only reads, which is why change()
      // comes after it.
      Result<std::vector<int>> waiting = waitingOf(at, *files);
      if (!waiting.ok()) raise(waiting.status());
      // Needed even when no file is waiting, since RENAMES itself is about to be removed.
      change();
      for (const int file : *waiting)
        if (!at.renameEntry(waitingName(file), kReplaceableFiles[file]))
          io::failed(Status::Action::Rename, at.pathOf(waitingName(file)) + " to " + at.pathOf(kReplaceableFiles[file]));
      at.sync();
      if (!at.removeEntry(RENAMESFILE)) io::failed(Status::Action::Remove, at.pathOf(RENAMESFILE));
      if (repaired) repaired(Notice{Notice::Kind::FinishedRebuild, io::directoryName(at.path())});
    }
    // Must follow the renames above: they have used up the recorded files' waiting names, so
    // whatever still has such a name belongs to no recorded rebuild. Done earlier, this would
    // delete files still to be put in place.
    std::vector<std::string> leftovers{renamesNew()};
    for (int file = 0; file < journal::kFiles; ++file) leftovers.push_back(waitingName(file));
    for (const std::string& leftover : leftovers) {
      if (!at.examineEntry(leftover)) continue;
      change();
      if (!at.removeEntry(leftover)) io::failed(Status::Action::Remove, at.pathOf(leftover));
      if (repaired) repaired(Notice{Notice::Kind::RemovedLeftover, at.pathOf(leftover)});
    }
  });
}

}  // namespace ftindex
