// ftindex-tool: maintenance commands over an ftindex database (check, rebuild, stats, ...).
//
//   ftindex-tool [-C DIR] COMMAND [ARGS]
//
// Results go to stdout, diagnostics to stderr. Exit status: 0 success, 1 a check found problems,
// 2 a usage error or a database that can't be used (every Fatal the core raises lands here), or
// a standard output that could not be written (util/output.h).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "util/status.h"
#include "util/mappedfile.h"
#include "util/output.h"
#include "db/database.h"
#include "ftindex/version.h"
#include "command.h"

namespace ftindex::tool {
namespace {

// Every command of the tool, in the order the help lists them.
const Command* const kCommands[] = {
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
    "Usage: ftindex-tool [-C DIR] COMMAND [ARGS]\n"
    "\n"
    "Checks, rebuilds, describes and queries the ftindex database in DIR (default: the\n"
    "working directory): the files parms, B-TREE_FILE, POSTINGSFILE and TEXTFILE that the\n"
    "ftindex console keeps there.\n"
    "\n"
    "Options:\n"
    "  -C DIR      work on the database in DIR\n"
    "  --help      show this help; 'ftindex-tool help COMMAND' shows a command's help\n"
    "  --version   show the version\n"
    "\n"
    "Commands:\n";

const char kToolHelpEnd[] =
    "\n"
    "Results go to standard output, errors to standard error.\n"
    "Exit status: 0 success, 1 a check found problems, 2 a usage error, a database that\n"
    "can't be used (missing or unreadable files, bad parms) or a standard output that\n"
    "can't be written (\"ftindex-tool: write error on standard output: ...\").\n";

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

bool asksForHelp(const Args& args) {
  for (const std::string& arg : args)
    if (arg == "--help" || arg == "-h") return true;
  return false;
}

// "help" and "help COMMAND".
int runHelp(const Args& args) {
  if (args.empty()) {
    printToolHelp(stdout);
    return kSuccess;
  }
  const Command* command = args.size() == 1 ? findCommand(args[0]) : nullptr;
  if (!command) return toolUsageError("help: expected one command name, got '" + args[0] + "'");
  std::fputs(command->help, stdout);
  return kSuccess;
}

int runCommand(const Command& command, const std::string& dir, const Args& args) {
  if (asksForHelp(args)) {
    std::fputs(command.help, stdout);
    return kSuccess;
  }
  Context ctx;
  ctx.dir = dir;
  const Status opened = command.opensDatabase ? dbopenReadOnly(ctx.db, dir) : setparms(ctx.db, dir);
  if (!opened.ok()) return unusable(ctx, opened);
  return command.run(ctx, args);
}

int runTool(std::span<char* const> argv) {
  std::string dir;
  size_t i = 0;
  for (; i < argv.size() && argv[i][0] == '-'; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      printToolHelp(stdout);
      return kSuccess;
    }
    if (option == "--version") {
      std::printf("ftindex-tool %s\n", FTINDEX_VERSION);
      return kSuccess;
    }
    if (option != "-C") return toolUsageError("unknown option '" + option + "'");
    if (++i == argv.size()) return toolUsageError("-C needs a directory");
    dir = argv[i];
  }
  if (i == argv.size()) return toolUsageError("no command given");
  const std::string name = argv[i];
  const Args args(argv.begin() + i + 1, argv.end());
  if (name == "help") return runHelp(args);
  const Command* command = findCommand(name);
  if (!command) return toolUsageError("unknown command '" + name + "'");
  return runCommand(*command, dir, args);
}

}  // namespace

int unusable(const Context& ctx, const Status& status) {
  std::string message = status.message();
  if (message.starts_with("ftindex: ")) message.erase(0, 9);  // the console's own prefix
  if (message.empty() || message.back() != '\n') message += '\n';
  std::fputs("ftindex-tool: ", ctx.err);
  std::fwrite(message.data(), 1, message.size(), ctx.err);
  return kUnusable;
}

std::function<void(std::string_view)> printTo(std::FILE* out) {
  return [out](std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); };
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
  try {
    return ftindex::tool::runTool(std::span<char* const>(argv + 1, argc - 1));
  } catch (const ftindex::StatusError& error) {  // met where a command reads the database itself
    return ftindex::tool::unusable(ftindex::tool::Context{}, error.status());
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "ftindex-tool: out of memory\n");
    return ftindex::tool::kUnusable;
  }
}

// A failed write to standard output (a full disk, /dev/full) is said on standard error and makes
// the status 2, whatever the command came to.
int main(int argc, char** argv) {
  return ftindex::io::exitAfterClosingOutput("ftindex-tool", runProgram(argc, argv), ftindex::tool::kUnusable);
}
