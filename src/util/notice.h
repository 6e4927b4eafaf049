// What opening or repairing a database tells as it goes, beside its result.
//
// A Notice is an event, not a condition: the operation goes on. Like a Status it carries no
// words; the console says each one as it happens, and the tool after its own name, in the words
// of src/messages/ (messages::lineOf).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ftindex {

struct Notice {
  enum class Kind : uint8_t {
    Creating,              // the index file `file` is created
    InitializingPostings,  // the new POSTINGSFILE is given its header
    OpenedToRead,          // the index file `file` can't be written and is opened to be read
    CreatedBesideData,     // the index file `file` was missing and is created empty beside data
    UndidChange,           // an interrupted change was undone in the directory `file`
    FinishedRebuild,       // an interrupted rebuild was completed in the directory `file`
    RemovedLeftover,       // `file`, which a rebuild that did not finish left, was removed
  };
  Kind kind;
  std::string file;  // the file or directory, as the words name it
};

// Called with each Notice as it happens.
using NoticeCallback = std::function<void(const Notice&)>;

}  // namespace ftindex
