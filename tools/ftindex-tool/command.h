// The commands of ftindex-tool and what they share.
//
// Each command lives in its own file, tools/ftindex-tool/<name>_command.cpp, and is described by one
// Command record. To add a command:
//   1. write <name>_command.cpp defining `const Command& <name>Command()` (see check_command.cpp);
//   2. declare that function in the list at the end of this header;
//   3. add it to kCommands in main.cpp, the one table the tool dispatches from.
// The build picks the new file up by itself. main.cpp handles "-C DIR", "--help", "help CMD" and
// "CMD --help"; a command's run function sees only its own arguments, after main has opened the
// database (so a database that can't be used is reported before a mistake in the arguments).
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "util/status.h"

namespace ftindex::tool {

// Exit statuses of the tool.
inline constexpr int kSuccess = 0;
inline constexpr int kProblemsFound = 1;  // a check found problems
inline constexpr int kUnusable = 2;       // a usage error, or a database that can't be used

// What a command runs against: the database directory and, when the command asks for it, the
// database opened read-only.
struct Context {
  std::string dir;   // the database directory; empty for the working directory
  Database db;       // opened read-only when Command::opensDatabase, else only its parms loaded
  std::FILE* out = stdout;  // results
  std::FILE* err = stderr;  // diagnostics, progress
};

using Args = std::vector<std::string>;

struct Command {
  const char* name;
  const char* summary;  // one line for the tool's command list
  const char* help;     // the full text of "ftindex-tool help NAME": usage line first
  bool opensDatabase;   // true: main opens the database read-only before calling run
  int (*run)(Context& ctx, const Args& args);  // returns the exit status
};

// Prints the message of `status`, a condition that left the database unusable, as the tool
// reports it ("ftindex-tool: <message>") on ctx.err; returns kUnusable.
int unusable(const Context& ctx, const Status& status);

// Prints "ftindex-tool: NAME: <message>" and a pointer to the command's help on ctx.err; returns
// kUnusable, so that a command can `return usageError(...)`.
int usageError(const Context& ctx, const Command& command, const std::string& message);

// A writer for ctx.out, line by line.
std::function<void(std::string_view)> printTo(std::FILE* out);

// A command's arguments, split into the flags it knows that were given and its other arguments,
// the operands, in their order.
struct SplitArgs {
  std::vector<std::string> flags;
  std::vector<std::string> operands;

  bool has(std::string_view flag) const;
};

// Splits `args` by the flags of `command` in `known`. An argument that starts with "--" and is
// none of them is a usage error: reported as usageError reports it, and nullopt.
std::optional<SplitArgs> splitArgs(const Context& ctx, const Command& command, const Args& args,
                                   std::initializer_list<std::string_view> known);

// The usage error for operands that a command does not take; kSuccess when there are none.
int noOperands(const Context& ctx, const Command& command, const SplitArgs& split);

// The commands, one per file.
const Command& checkCommand();
const Command& rebuildCommand();
const Command& statsCommand();
const Command& rangeCommand();
const Command& nearCommand();
const Command& prefixCommand();
const Command& queryCommand();
const Command& dotCommand();

}  // namespace ftindex::tool
