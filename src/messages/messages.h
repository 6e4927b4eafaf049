// The words of every condition the core reports (util/status.h): the one place where a Status
// becomes text, which the console, the tool and the library each put where they say things
// (the console on standard output or its error stream, the tool after its own name, the library
// in an Error). Every line the console has always said is written here once.
#pragma once

#include <string>
#include <vector>

#include "text/wordfilter.h"
#include "util/notice.h"
#include "util/status.h"

namespace ftindex::messages {

// The line or lines of `status`, each ending with a newline, as the console says them; none for
// an ok status.
std::string linesOf(const Status& status);

// What the word filter says of `word`: for an over-long word the warning, then for a refused one
// why; each line ends with its newline, and a searchable word of a fit length says nothing.
std::string linesOf(const FilteredWord& word);

// The same of each of `words`, in their order.
std::string linesOf(const std::vector<FilteredWord>& words);

// What a document named `name` that was added without the words `refused` (each a word the tree
// refused, KeyTooLong) says of them, in one line ending with a newline: the first word, cut to a
// readable length, its length in letters and how many others were left out ("NAME: the word
// 'crctestxxxx...' (154 letters) is longer than a key can hold; the document is added without it").
// A refusal of another condition is said in its own words, joined to the line.
std::string wordsLeftOut(const std::string& name, const std::vector<Status>& refused);

// The phrase of `reason`, a condition said inside other words: the cause of another condition
// ("its header fails its checksum"), a term a query leaves out; the lines of a condition that has
// no such phrase.
std::string reasonOf(const Status& reason);

// Why a query of the ranked search is refused (`error`, Code::Invalid), in one phrase; `notes`,
// the terms it left out, are named when none is left.
std::string queryRefusal(const Status& error, const std::vector<Status>& notes);

// The line of `notice`, ending with a newline, as the console says it.
std::string lineOf(const Notice& notice);

// True when the console says `status` on its error stream rather than beside its results: a
// condition that keeps a program from starting or from using the database at all.
bool onErrorStream(const Status& status);

// The exit status of a program whose run came to `status`, once standard output is closed
// (io::closeStandardOutput): when that fails, "PROGRAM: write error on standard output: <system
// error>" goes to standard error and `failed` replaces a status below it (success, and for
// ftindex-tool "problems found"); a status that reports a failure of its own (negative, or
// `failed` and above) is kept.
int exitAfterClosingOutput(const char* program, int status, int failed);

}  // namespace ftindex::messages
