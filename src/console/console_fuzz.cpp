// Fuzz target: the whole console on an arbitrary standard input over a small database.
//
// Every run starts from the same database of three documents (page size 96, so the tree has two
// levels) in the scratch directory, which is also the working directory, so the names the input
// gives to "i" are looked up there; an input whose first byte is 0xff runs, on the rest of it, over
// the same documents in a database of the unicode word format (in a directory of its own). A '/' in the input becomes '_': no name can reach a file
// outside the directory. The database is opened once, as the console opens it, and stays open:
// before each input its files are given back the bytes they held after the three insertions. The
// console may end with a Fatal only on the database it damaged itself (it can't here: it writes
// only through the tree and postings code), never with a crash, a leak, an overrun or a hang.
#include <unistd.h>

#include <algorithm>
#include <string>

#include "fuzzing.h"
#include "db/commands.h"
#include "console/console.h"
#include "db/database.h"

namespace ftindex {
namespace {

constexpr int kPageSize = 96;

const char* const kDocuments[][2] = {
    {"doc1", "The quick brown fox jumps over the lazy dog.\n"},
    {"doc2", "A lazy afternoon: the dog sleeps, the cat watches the birds and the mice.\n"},
    {"doc3", "Foxes and cats rarely share a burrow; owls hunt mice at night, hawks by day.\n"},
    {"doc4", "Le caf\xc3\xa9 de la gare, Stra\xc3\x9f" "e 12, \xe6\x9d\xb1\xe4\xba\xac x86-64.\n"},
};
constexpr unsigned char kUnicodeMark = 0xff;

// The database, built once by inserting the documents and kept open from one input to the next,
// and the image of its files that every input starts from.
struct StartingDatabase {
  Database db;
  fuzzing::DatabaseImage image;
};

// The database of `words`, in the scratch directory for the letters format and in its
// subdirectory "unicode" for the other.
StartingDatabase* built(WordFormat words) {
  // On the heap: an open database is never moved, since its files and journal refer to each other.
  StartingDatabase* built = new StartingDatabase;
  const std::string subdir = words == WordFormat::Unicode ? "unicode" : "";
  fuzzing::require(fuzzing::openScratchDb(built->db, kPageSize, 1.5, subdir, words).ok(), "the starting database opens");
  for (const auto& [name, text] : kDocuments) insertDocument(built->db, name);
  built->image = fuzzing::imageOf(built->db);
  return built;
}

StartingDatabase& startingDatabase(WordFormat words) {
  static const bool entered = [] {
    if (::chdir(fuzzing::scratchDir().c_str()) != 0) fuzzing::require(false, "the scratch directory is entered");
    for (const auto& [name, text] : kDocuments) fuzzing::writeScratch(name, text);
    return true;
  }();
  (void)entered;
  static StartingDatabase& letters = *built(WordFormat::Letters);
  static StartingDatabase& unicode = *built(WordFormat::Unicode);
  return words == WordFormat::Unicode ? unicode : letters;
}

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  const bool unicode = size > 0 && data[0] == kUnicodeMark;
  StartingDatabase& start = startingDatabase(unicode ? WordFormat::Unicode : WordFormat::Letters);
  fuzzing::restore(start.db, start.image);

  std::string script(reinterpret_cast<const char*>(data) + unicode, size - unicode);
  std::replace(script.begin(), script.end(), '/', '_');
  script.push_back('\n');  // fmemopen needs at least one byte
  std::FILE* in = ::fmemopen(script.data(), script.size(), "r");
  fuzzing::require(in != nullptr, "the input can be read as a stream");

  const Status ended = runConsole(start.db, in, fuzzing::discard());
  fuzzing::require(ended.ok(), "the console never meets a fatal error on a database it built itself");
  std::fclose(in);
  return 0;
}
