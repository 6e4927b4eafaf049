// Fuzz target: the whole console on an arbitrary standard input over a small database.
//
// Every run starts from the same database of three documents (page size 96, so the tree has two
// levels) in the scratch directory, which is also the working directory, so the names the input
// gives to "i" are looked up there. A '/' in the input becomes '_': no name can reach a file
// outside the directory. The console may end with a Fatal only on the database it damaged itself
// (it can't here: it writes only through the tree and postings code), never with a crash, a leak,
// an overrun or a hang.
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

struct Template {
  std::string postings, btree, text;
};

const char* const kDocuments[][2] = {
    {"doc1", "The quick brown fox jumps over the lazy dog.\n"},
    {"doc2", "A lazy afternoon: the dog sleeps, the cat watches the birds and the mice.\n"},
    {"doc3", "Foxes and cats rarely share a burrow; owls hunt mice at night, hawks by day.\n"},
};

// The starting database, built once by inserting the documents.
const Template& startingDatabase() {
  static const Template built = [] {
    if (::chdir(fuzzing::scratchDir().c_str()) != 0) fuzzing::require(false, "the scratch directory is entered");
    for (const auto& [name, text] : kDocuments) fuzzing::writeScratch(name, text);
    Database db;
    fuzzing::require(fuzzing::openScratchDb(db, kPageSize, 1.5).ok(), "the starting database opens");
    for (const auto& [name, text] : kDocuments) insertDocument(db, name);
    dbclose(db);
    return Template{fuzzing::readScratch(POSTINGSFILE), fuzzing::readScratch(BTREEFILE),
                    fuzzing::readScratch(TEXTFILE)};
  }();
  return built;
}

}  // namespace
}  // namespace ftindex

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ftindex;
  const Template& start = startingDatabase();
  fuzzing::writeScratch(POSTINGSFILE, start.postings);
  fuzzing::writeScratch(BTREEFILE, start.btree);
  fuzzing::writeScratch(TEXTFILE, start.text);

  std::string script(reinterpret_cast<const char*>(data), size);
  std::replace(script.begin(), script.end(), '/', '_');
  script.push_back('\n');  // fmemopen needs at least one byte
  std::FILE* in = ::fmemopen(script.data(), script.size(), "r");
  fuzzing::require(in != nullptr, "the input can be read as a stream");

  Database db;
  fuzzing::require(fuzzing::openScratchDb(db, kPageSize, 1.5).ok(), "the database opens");
  const Status ended = runConsole(db, in, fuzzing::discard());
  fuzzing::require(ended.ok(), "the console never meets a fatal condition on a database it built itself");
  std::fclose(in);
  dbclose(db);
  return 0;
}
