#include "db/changecount.h"

#include <unistd.h>

#include <optional>

#include "util/le.h"

namespace ftindex {

void ChangeCount::open(const io::Directory& at) {
  close();
  dir_ = at.reopen();
  path_ = at.pathOf(CHANGESFILE);
  reopen(false);
  seen_ = read();
}

bool ChangeCount::reopen(bool create) {
  if (file_.isOpen() && (file_.writable() || !create)) return true;
  if (!dir_) return false;
  std::optional<io::File> f = dir_->openEntry(CHANGESFILE, create ? io::File::Mode::OpenOrCreate : io::File::Mode::Update);
  if (!f && !file_.isOpen()) f = dir_->openEntry(CHANGESFILE, io::File::Mode::ReadOnly);
  if (!f) return file_.isOpen();
  file_ = std::move(*f);
  return true;
}

uint64_t ChangeCount::read() {
  unsigned char bytes[8];
  if (!reopen(false) || ::pread(file_.fd(), bytes, sizeof bytes, 0) != sizeof bytes) return 0;
  return io::get64(bytes);
}

bool ChangeCount::changedElsewhere() {
  const uint64_t now = read();
  const bool changed = now != seen_;
  seen_ = now;
  return changed;
}

// Written by the system call itself rather than by io::File's writeAt: eight bytes, rewritten in
// place but for the first time, which the fault hook's count of a transaction's writes leaves
// alone.
bool ChangeCount::raise() {
  if (!reopen(true) || !file_.writable()) return false;
  const uint64_t next = read() + 1;
  unsigned char bytes[8];
  io::put64(bytes, next);
  if (::pwrite(file_.fd(), bytes, sizeof bytes, 0) != sizeof bytes) return false;
  seen_ = next;
  return true;
}

}  // namespace ftindex
