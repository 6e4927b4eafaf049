// ftindex: the interactive console over the full-text index in the working directory.
#include <csignal>
#include <cstdio>
#include <new>
#include <string_view>

#include "console/console.h"
#include "console/messages.h"
#include "db/database.h"
#include "ftindex/version.h"
#include "util/fault.h"
#include "util/mappedfile.h"
#include "util/output.h"
#include "util/status.h"

namespace {

constexpr const char kUsage[] =
    "Usage: ftindex [--help | --version]\n"
    "\n"
    "The interactive console of a disk-resident full-text index. It works on the database in\n"
    "the working directory: B-TREE_FILE, POSTINGSFILE and TEXTFILE, created empty when missing.\n"
    "It first reads the file parms there, which holds the page size of the tree and the growth\n"
    "factor of posting blocks, for example \"256 1.5\".\n"
    "\n"
    "Commands, read from standard input (several may stand on one line):\n"
    "  i FILE       add FILE as a document and index its words\n"
    "  s WORD       say whether WORD is indexed\n"
    "  S WORD       print every document that holds WORD\n"
    "  P            list every key with the number of entries of its posting list\n"
    "  T            print the tree's shape\n"
    "  p N          dump page N of the tree file\n"
    "  R LOW HIGH   list the keys from LOW to HIGH (r: count them)\n"
    "  A DIST       list the pairs of keys at most DIST apart (a: count them)\n"
    "  x            exit (so does the end of the input)\n"
    "\n"
    "More in the manual page ftindex(1) and in README.md; ftindex-tool checks, rebuilds and\n"
    "queries the same database.\n";

// Said on the error stream after "file parms not found", which is all the standard output gets.
constexpr const char kParmsHelp[] =
    "ftindex: parms holds \"PAGESIZE GROWTHFACTOR\", the page size of the tree and the growth factor "
    "of posting blocks; to make a new database here: echo '256 1.5' > parms\n";

// The answer to a command line with arguments: the console takes none, and answers only --help
// (or -h) and --version, each alone. Returns the exit status.
int answerArguments(int argc, char** argv) {
  const std::string_view option = argv[1];
  const bool help = option == "--help" || option == "-h";
  const bool version = option == "--version";
  if (argc == 2 && help) std::fputs(kUsage, stdout);
  if (argc == 2 && version) std::printf("ftindex %s\n", FTINDEX_VERSION);
  if (argc == 2 && (help || version)) return 0;
  const char* unexpected = help || version ? argv[2] : argv[1];
  std::fprintf(stderr, "ftindex: unexpected argument '%s': the console takes none (see 'ftindex --help')\n",
               unexpected);
  return 2;
}

}  // namespace

// Prints the message of the fatal error that ends the run, and returns the exit status.
int ended(const ftindex::Status& status) {
  ftindex::printMessage(ftindex::streamOf(status), status);
  return ftindex::exitStatusOf(status);
}

// The run of the console, up to its exit status.
int runProgram(int argc, char** argv) {
  if (argc > 1) return answerArguments(argc, argv);
  // A write past a file-size limit then fails with EFBIG and takes the path of every failed write.
  std::signal(SIGXFSZ, SIG_IGN);
  ftindex::io::handleMappingFaults("ftindex", 255);
  ftindex::io::fault::armFromEnvironment();  // a no-op unless built for fault injection
  try {
    ftindex::Database db;
    if (ftindex::Status parms = ftindex::setparms(db, ""); !parms.ok()) {
      const int status = ended(parms);
      if (parms.code() == ftindex::Status::Code::NotFound) {
        std::fflush(stdout);  // the line it explains comes first on a terminal
        std::fputs(kParmsHelp, stderr);
      }
      return status;
    }
    ftindex::Status opened =
        ftindex::dbopen(db, "", [](const ftindex::Notice& notice) { ftindex::printNotice(stdout, notice); },
                        [](const ftindex::Notice& notice) { ftindex::printNotice(stderr, notice); });
    if (!opened.ok()) return ended(opened);
    if (ftindex::Status run = ftindex::runConsole(db, stdin, stdout); !run.ok()) return ended(run);
    ftindex::dbclose(db);
    return 0;
  } catch (const std::bad_alloc&) {
    std::printf("cannot alloc. %s\n", "memory");
    return -1;
  }
}

// What the run printed counts only once standard output has taken it: a failed write to it (a
// full disk, /dev/full) is said on the error stream and ends the run with 255.
int main(int argc, char** argv) {
  return ftindex::messages::exitAfterClosingOutput("ftindex", runProgram(argc, argv), 255);
}
