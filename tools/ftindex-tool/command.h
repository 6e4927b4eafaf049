// The commands of ftindex-tool and what they share.
//
// Each command lives in its own file, tools/ftindex-tool/<name>_command.cpp, and is described by one
// Command record. To add a command:
//   1. write <name>_command.cpp defining `const Command& <name>Command()` (see check_command.cpp);
//   2. declare that function in the list at the end of this header;
//   3. add it to kCommands in main.cpp, the one table the tool dispatches from.
// The build picks the new file up by itself. main.cpp reads the tool's options ("-C DIR",
// "--help", "--version"), "help CMD" and "CMD --help", and a command's options as its Command
// lists them (by getopt_long: "--opt=value" or "--opt value", "--" ends them) and how many
// operands it takes. A mistake in any of them is reported before anything is opened; then main
// opens what the command asks for and calls its run function with its own arguments, which it
// checks further (a number that is not one, say) as it reads them.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.h"
#include "messages/messages.h"
#include "util/status.h"

namespace ftindex::tool {

// Exit statuses of the tool.
inline constexpr int kSuccess = 0;
inline constexpr int kProblemsFound = 1;  // a check found problems, or remove a name of no document
inline constexpr int kNothingFound = 1;   // a query that no document answers
inline constexpr int kLeftOut = 1;        // add left out a file for a reason other than its form
inline constexpr int kUnusable = 2;       // a usage error, or a database that can't be used

// What a command runs against: the database directory and, as the command asks for it, the
// database opened read-only or its parms loaded.
struct Context {
  std::string dir;   // the database directory; empty for the working directory
  Database db;       // as Command::opens has it
  std::FILE* out = stdout;  // results
  std::FILE* err = stderr;  // diagnostics, progress
};

// An option: "--name" (or "-c", its one-letter form), with a value when `needs` says what it must
// be ("a number": "--name needs a number" when it is missing).
struct Option {
  const char* name;             // the long name, without "--"; null for a letter alone
  char letter = 0;              // the one-letter form, or 0
  const char* needs = nullptr;  // what its value must be; null for an option without one
};

// How many operands a command takes, and what to say when they are not that many. Without
// `expected`, an operand past `max` is "unknown argument 'X'".
struct Operands {
  size_t min = 0;
  size_t max = 0;
  const char* expected = nullptr;
};

// The arguments of a command as they were read: its options in their order, and its operands.
struct Arguments {
  std::vector<std::pair<std::string, std::string>> options;  // the name and the value ("" if none)
  std::vector<std::string> operands;

  bool has(std::string_view name) const;
  // The value of the last `name` given, if any.
  std::optional<std::string> value(std::string_view name) const;
  // The values of every `name` given, in their order.
  std::vector<std::string> values(std::string_view name) const;
};

// What main opens before it runs a command.
enum class Opens {
  Database,  // the database, read-only
  Parms,     // only its parms are loaded
  Nothing,   // the command opens, or creates, what it needs itself
};

struct Command {
  const char* name;
  const char* summary;  // one line for the tool's command list
  const char* help;     // the full text of "ftindex-tool help NAME": usage line first
  std::vector<Option> options;  // besides --help, which every command takes
  Operands operands;
  Opens opens;
  int (*run)(Context& ctx, const Arguments& args);  // returns the exit status
};

// Prints the message of `status`, an error that left the database unusable, as the tool
// reports it on ctx.err, naming the directory (databaseLine); after "file parms not found", a
// line that says how to make parms or that the directory does not exist. Returns kUnusable.
int unusable(const Context& ctx, const Status& status);

// The exit status of a command whose answer came to `answer`: kSuccess, or kUnusable once it is
// reported (unusable).
int answered(const Context& ctx, const Status& answer);

// A query's answer in the forms that --json and --count choose among, each printing it to
// ctx.out and returning what it came to: `lines` by default, `json` with --json; with --count,
// for a command that takes it, `countLine` and `countJson` in their places.
struct AnswerForms {
  std::function<Status()> lines;
  std::function<Status()> json;
  std::function<Status()> countLine = {};
  std::function<Status()> countJson = {};
};

// Prints the form of the answer that `args` chooses; returns its exit status (answered).
int printAnswer(const Context& ctx, const Arguments& args, const AnswerForms& forms);

// `message`, a line of the core about the database in ctx.dir, as the tool says it:
// "ftindex-tool: ", with the directory's name unless the line names it (dirmessages.h).
std::string databaseLine(const Context& ctx, std::string_view message);

// Prints "ftindex-tool: NAME: <message>" and a pointer to the command's help on ctx.err; returns
// kUnusable, so that a command can `return usageError(...)`.
int usageError(const Context& ctx, const Command& command, const std::string& message);

// Brings the search's DOCWORDS up to date after a command changed the database; a failure is
// told on ctx.err and changes nothing else: searches scan what it lacks.
void refreshSearchIndex(const Context& ctx);
// Tells on ctx.err of a failure to write DOCWORDS, as refreshSearchIndex does.
void reportSearchIndex(const Context& ctx, const Status& written);

// What takes the tool's lines, one by one.
using LineWriter = std::function<void(std::string_view)>;

// A writer for ctx.out, line by line.
LineWriter printTo(std::FILE* out);

// A writer of the core's notices about the database (an interrupted change undone) to ctx.err,
// each as databaseLine says it.
NoticeCallback notesTo(const Context& ctx);

// What reading arguments came to: the arguments, whether help was asked for, and the first
// mistake (empty when there is none): an unknown option, or one without the value it needs.
struct ReadArguments {
  Arguments arguments;
  bool help = false;
  std::string mistake;
};

// How far options are read: through all of `args` in any order, operands among them, or only up
// to the first operand, after which everything is an operand.
enum class OptionsEnd { AtDoubleDash, AtFirstOperand };

// Reads `args` by getopt_long against `options` and "--help" ("-h"): "--opt value" and
// "--opt=value", "-Cvalue" and "-C value", "--" ends the options.
ReadArguments readArguments(const std::vector<std::string>& args, const std::vector<Option>& options, OptionsEnd end);

// The usage mistake of `operands` for a command that takes `expected`, or empty.
std::string operandMistake(const std::vector<std::string>& operands, const Operands& expected);

// The commands, one per file.
const Command& addCommand();
const Command& checkCommand();
const Command& rebuildCommand();
const Command& removeCommand();
const Command& statsCommand();
const Command& rangeCommand();
const Command& nearCommand();
const Command& prefixCommand();
const Command& queryCommand();
const Command& dotCommand();

}  // namespace ftindex::tool
