// ftindex-tool: maintenance commands over an ftindex database (check, rebuild, stats, ...).
//
//   ftindex-tool [-C DIR] [--wait SECONDS] COMMAND [ARGS]
//
// Results go to stdout, diagnostics to stderr. Exit status: 0 success, 1 a check found problems,
// 2 a usage error or a database that can't be used (every fatal error the core raises, a
// StatusError, lands here), or a standard output that could not be written (util/output.h).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <span>
#include <string>

#include "util/status.h"
#include "util/fault.h"
#include "util/mappedfile.h"
#include "util/output.h"
#include "util/dirlock.h"
#include "db/database.h"
#include "search/docwords.h"
#include "ftindex/version.h"
#include "command.h"
#include "dirmessages.h"

namespace ftindex::tool {
namespace {

// Every command of the tool, in the order the help lists them.
const Command* const kCommands[] = {
    &addCommand(),
    &removeCommand(),
    &checkCommand(),
    &rebuildCommand(),
    &statsCommand(),
    &rangeCommand(),
    &nearCommand(),
    &prefixCommand(),
    &queryCommand(),
    &dotCommand(),
};

const char kToolHelp[] =
    "Usage: ftindex-tool [-C DIR] [--wait SECONDS] COMMAND [ARGS]\n"
    "\n"
    "Fills, checks, rebuilds, describes and queries the ftindex database in DIR (default:\n"
    "the working directory): the files parms, B-TREE_FILE, POSTINGSFILE, TEXTFILE and\n"
    "DOCNAMES that the ftindex console keeps there.\n"
    "\n"
    "Options:\n"
    "  -C DIR          work on the database in DIR\n"
    "  --wait SECONDS  wait up to SECONDS (default 10, a fraction allowed) for another\n"
    "                  program that holds the database; 0 refuses at once\n"
    "  -h, --help      show this help; 'ftindex-tool help COMMAND' shows a command's help\n"
    "  -V, --version   show the version\n"
    "\n"
    "Commands:\n";

const char kToolHelpEnd[] =
    "\n"
    "Results go to standard output, errors to standard error.\n"
    "Exit status: 0 success, 1 a check found problems or remove found no document to\n"
    "remove, 2 a usage error, a database that can't be used (missing or unreadable files,\n"
    "bad parms) or a standard output that can't be written (\"ftindex-tool: write error on\n"
    "standard output: ...\").\n";

const Command* findCommand(const std::string& name) {
  for (const Command* command : kCommands)
    if (name == command->name) return command;
  return nullptr;
}

void printToolHelp(std::FILE* out) {
  std::fputs(kToolHelp, out);
  for (const Command* command : kCommands) std::fprintf(out, "  %-10s  %s\n", command->name, command->summary);
  std::fputs(kToolHelpEnd, out);
}

int toolUsageError(const std::string& message) {
  std::fprintf(stderr, "ftindex-tool: %s\nTry 'ftindex-tool --help'.\n", message.c_str());
  return kUnusable;
}

// "help" and "help COMMAND".
int runHelp(const std::vector<std::string>& args) {
  if (args.empty()) {
    printToolHelp(stdout);
    return kSuccess;
  }
  const Command* command = args.size() == 1 ? findCommand(args[0]) : nullptr;
  if (!command) return toolUsageError("help: expected one command name, got '" + args[0] + "'");
  std::fputs(command->help, stdout);
  return kSuccess;
}

Status open(Context& ctx, Opens opens) {
  switch (opens) {
    case Opens::Database: return dbopenReadOnly(ctx.db, ctx.dir);
    case Opens::Parms: return setparms(ctx.db, ctx.dir);
    case Opens::Nothing: break;
  }
  return Status();
}

// Reads the command's own arguments, and runs it when they are right, on the database in `dir`,
// waiting up to `lockWait` for its lock.
int runCommand(const Command& command, const std::string& dir, std::chrono::milliseconds lockWait,
               const std::vector<std::string>& args) {
  const ReadArguments read = readArguments(args, command.options, OptionsEnd::AtDoubleDash);
  if (read.help) {
    std::fputs(command.help, stdout);
    return kSuccess;
  }
  Context ctx;
  ctx.dir = dir;
  ctx.db.setLockWait(lockWait);
  if (!read.mistake.empty()) return usageError(ctx, command, read.mistake);
  if (std::string mistake = operandMistake(read.arguments.operands, command.operands); !mistake.empty())
    return usageError(ctx, command, mistake);
  try {
    if (const Status opened = open(ctx, command.opens); !opened.ok()) return unusable(ctx, opened);
    return command.run(ctx, read.arguments);
  } catch (const StatusError& error) {  // met where a command reads the database itself
    return unusable(ctx, error.status());
  }
}

// The tool's own options, before the command.
const std::vector<Option> kToolOptions = {
    {nullptr, 'C', "a directory"},
    {"version", 'V'},
    {"wait", 0, "a number of seconds"},
};

// The wait that --wait gives, 10 s without it; nullopt for a value that is not a number of
// seconds from 0 to kLongestLockWait.
std::optional<std::chrono::milliseconds> lockWaitIn(const Arguments& options) {
  const std::optional<std::string> given = options.value("wait");
  if (!given) return kDefaultLockWait;
  char* end = nullptr;
  const double seconds = std::strtod(given->c_str(), &end);
  if (given->empty() || *end != '\0') return std::nullopt;
  return lockWaitOf(seconds);
}

int runTool(std::span<char* const> argv) {
  const ReadArguments read =
      readArguments(std::vector<std::string>(argv.begin(), argv.end()), kToolOptions, OptionsEnd::AtFirstOperand);
  if (!read.mistake.empty()) return toolUsageError(read.mistake);
  if (read.help) {
    printToolHelp(stdout);
    return kSuccess;
  }
  if (read.arguments.has("version")) {
    std::printf("ftindex-tool %s\n", FTINDEX_VERSION);
    return kSuccess;
  }
  const std::optional<std::chrono::milliseconds> lockWait = lockWaitIn(read.arguments);
  if (!lockWait)
    return toolUsageError(format("--wait needs a number of seconds from 0 to %.0f, not '%s'", kLongestLockWait,
                                 read.arguments.value("wait")->c_str()));
  const std::vector<std::string>& operands = read.arguments.operands;
  if (operands.empty()) return toolUsageError("no command given");
  const std::vector<std::string> args(operands.begin() + 1, operands.end());
  if (operands[0] == "help") return runHelp(args);
  const Command* command = findCommand(operands[0]);
  if (!command) return toolUsageError("unknown command '" + operands[0] + "'");
  return runCommand(*command, read.arguments.value("C").value_or(""), *lockWait, args);
}

}  // namespace

void reportSearchIndex(const Context& ctx, const Status& written) {
  if (!written.ok())
    std::fprintf(ctx.err, "ftindex-tool: %s not brought up to date, so searches scan the documents it lacks: %s\n",
                 DOCWORDSFILE, messages::linesOf(written).c_str());
}

void refreshSearchIndex(const Context& ctx) { reportSearchIndex(ctx, refreshDocWords(ctx.db.lock().directory(), ctx.db.wordFormat())); }

namespace {

Place placeOf(const Context& ctx) { return Place{ctx.dir, io::directoryName(ctx.dir)}; }

bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// What stands in the directory of a database that has no parms.
Found foundIn(const std::string& dir) {
  std::error_code error;
  if (!std::filesystem::is_directory(dir.empty() ? "." : dir, error)) return Found::NoDirectory;
  for (const char* file : kDatabaseFiles)
    if (exists(pathIn(dir, file))) return Found::DatabaseFiles;
  return Found::NoDatabase;
}

}  // namespace

std::string databaseLine(const Context& ctx, std::string_view message) { return aboutDatabase(message, placeOf(ctx)); }

int unusable(const Context& ctx, const Status& status) {
  std::fputs(databaseLine(ctx, messages::linesOf(status)).c_str(), ctx.err);
  if (status.code() == Status::Code::NotFound) std::fputs(parmsHelp(placeOf(ctx), foundIn(ctx.dir)).c_str(), ctx.err);
  return kUnusable;
}

int answered(const Context& ctx, const Status& answer) { return answer.ok() ? kSuccess : unusable(ctx, answer); }

int printAnswer(const Context& ctx, const Arguments& args, const AnswerForms& forms) {
  const bool count = args.has("count");
  if (args.has("json")) return answered(ctx, count ? forms.countJson() : forms.json());
  return answered(ctx, count ? forms.countLine() : forms.lines());
}

LineWriter printTo(std::FILE* out) {
  return [out](std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); };
}

NoticeCallback notesTo(const Context& ctx) {
  return [&ctx](const Notice& notice) { std::fputs(databaseLine(ctx, messages::lineOf(notice)).c_str(), ctx.err); };
}

int usageError(const Context& ctx, const Command& command, const std::string& message) {
  std::fprintf(ctx.err, "ftindex-tool %s: %s\nTry 'ftindex-tool help %s'.\n", command.name, message.c_str(),
               command.name);
  return kUnusable;
}

}  // namespace ftindex::tool

static int runProgram(int argc, char** argv) {
  // A write past a file-size limit then fails with EFBIG and takes the path of every failed write.
  std::signal(SIGXFSZ, SIG_IGN);
  ftindex::io::handleMappingFaults("ftindex-tool", ftindex::tool::kUnusable);
  ftindex::io::fault::armFromEnvironment();  // a no-op unless built for fault injection
  try {
    return ftindex::tool::runTool(std::span<char* const>(argv + 1, argc - 1));
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "ftindex-tool: out of memory\n");
    return ftindex::tool::kUnusable;
  }
}

// A failed write to standard output (a full disk, /dev/full) is said on standard error and makes
// the status 2, whatever the command came to.
int main(int argc, char** argv) {
  return ftindex::messages::exitAfterClosingOutput("ftindex-tool", runProgram(argc, argv), ftindex::tool::kUnusable);
}
