// Fuzz target: undoing the transaction that a JOURNAL on arbitrary bytes describes (db/journal.h).
//
// The input is a whole JOURNAL beside four small files; where it is as long as a header, the
// files it names are made the four files themselves and its header's checksum made right, so
// that the fuzzer reaches the records and the sizes rather than stopping at the first check.
// Properties: nothing crashes or reads or writes outside the files; a journal that is not hot
// changes nothing; one that is hot is either undone (and then no longer hot, every file it names
// of the size its header gives) or refused as damaged with every file as it was.
#include <array>
#include <fstream>
#include <sstream>
#include <string>

#include "db/journal.h"
#include "fuzzing.h"
#include "util/crc32c.h"
#include "util/directory.h"
#include "util/le.h"

namespace ftindex {
namespace {

const char* const kNames[Journal::kFiles] = {"jtree", "jpostings", "jtext", "jnames"};

std::array<std::string, Journal::kFiles> contents() {
  std::array<std::string, Journal::kFiles> bytes;
  for (int i = 0; i < Journal::kFiles; ++i) {
    std::ifstream in(fuzzing::scratchDir() + "/" + kNames[i], std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    bytes[i] = all.str();
  }
  return bytes;
}

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  for (int i = 0; i < Journal::kFiles; ++i) fuzzing::writeScratch(kNames[i], std::string(300 + 100 * i, 'a' + i));
  const std::array<std::string, Journal::kFiles> before = contents();
  std::array<io::MappedFile, Journal::kFiles> files;
  for (int i = 0; i < Journal::kFiles; ++i) {
    std::optional<io::File> f = io::File::open(fuzzing::scratchDir() + "/" + kNames[i], io::File::Mode::Update);
    fuzzing::require(f.has_value(), "a file opens");
    files[i] = io::MappedFile(std::move(*f), i < 2 ? io::MappedFile::Access::Store : io::MappedFile::Access::Write);
  }
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= journal::kHeaderSize) {
    unsigned char* header = reinterpret_cast<unsigned char*>(bytes.data());
    for (int i = 0; i < Journal::kFiles; ++i) {
      io::put64(header + 24 + 24 * i + 8, files[i].id().device);
      io::put64(header + 24 + 24 * i + 16, files[i].id().inode);
    }
    io::put32(header + 16, static_cast<int32_t>(crc32c(header + 20, journal::kHeaderSize - 20)));
  }
  fuzzing::writeScratch(JOURNALFILE, bytes);
  Journal journal;
  const std::optional<io::Directory> scratch = io::Directory::open(fuzzing::scratchDir());
  fuzzing::require(scratch && journal.open(*scratch).ok(), "the journal opens");
  journal.keep({&files[0], &files[1], &files[2], &files[3]});
  if (!journal.hot()) {
    fuzzing::require(contents() == before, "a journal that is not hot changes nothing");
    return 0;
  }
  const Status undone = journal.undoInterrupted({0, 0, 0, 0});
  if (!undone.ok()) {
    fuzzing::require(undone.code() == Status::Code::Corrupted, "a journal that can't be undone is damaged");
    fuzzing::require(contents() == before, "a damaged journal changes nothing");
    return 0;
  }
  fuzzing::require(!journal.hot(), "an undone journal is no longer hot");
  const unsigned char* header = reinterpret_cast<const unsigned char*>(bytes.data());
  for (int i = 0; i < Journal::kFiles; ++i)
    fuzzing::require(files[i].size() == static_cast<int64_t>(io::get64(header + 24 + 24 * i)),
                     "every file is of the size the header gives");
  return 0;
}
