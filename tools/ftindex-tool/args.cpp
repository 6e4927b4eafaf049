// Reading a command line by getopt_long, for the tool and each of its commands.
#include <getopt.h>

#include <algorithm>

#include "command.h"

namespace ftindex::tool {
namespace {

// getopt_long answers options[k] with this code plus k, a one-letter option with its letter.
constexpr int kFirstLong = 1000;

std::string nameOf(const Option& option) { return option.name ? option.name : std::string(1, option.letter); }

std::string shown(const Option& option) {
  return option.name ? std::string("--") + option.name : std::string("-") + option.letter;
}

const Option* optionOf(int code, const std::vector<Option>& options) {
  if (code >= kFirstLong && code - kFirstLong < static_cast<int>(options.size())) return &options[code - kFirstLong];
  auto found = std::ranges::find(options, static_cast<char>(code), &Option::letter);
  return code > 0 && found != options.end() ? &*found : nullptr;
}

// What getopt_long's '?' or ':' for the argument `arg` means: `code` is the option it met, 0 for
// a long one it does not know.
std::string mistakeOf(int result, int code, const char* arg, const std::vector<Option>& options) {
  const Option* option = optionOf(code, options);
  if (result == ':') return shown(*option) + " needs " + option->needs;
  if (option) return "option '" + shown(*option) + "' takes no value";
  if (code > 0) return "unknown option '-" + std::string(1, static_cast<char>(code)) + "'";
  return "unknown option '" + std::string(arg) + "'";
}

}  // namespace

bool Arguments::has(std::string_view name) const {
  return std::ranges::find(options, name, &std::pair<std::string, std::string>::first) != options.end();
}

std::optional<std::string> Arguments::value(std::string_view name) const {
  auto last = std::ranges::find(options.rbegin(), options.rend(), name, &std::pair<std::string, std::string>::first);
  if (last == options.rend()) return std::nullopt;
  return last->second;
}

std::vector<std::string> Arguments::values(std::string_view name) const {
  std::vector<std::string> given;
  for (const auto& [option, value] : options)
    if (option == name) given.push_back(value);
  return given;
}

ReadArguments readArguments(const std::vector<std::string>& args, const std::vector<Option>& options, OptionsEnd end) {
  std::vector<std::string> strings{"ftindex-tool"};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  // '+' stops at the first operand; '-' hands each operand over in its place, whatever
  // POSIXLY_CORRECT says; ':' tells a missing value from an unknown option.
  std::string letters = end == OptionsEnd::AtFirstOperand ? "+:h" : "-:h";
  std::vector<struct option> longOptions;
  for (size_t k = 0; k < options.size(); ++k) {
    const Option& o = options[k];
    if (o.letter) (letters += o.letter) += o.needs ? ":" : "";
    const int code = kFirstLong + static_cast<int>(k);
    if (o.name) longOptions.push_back({o.name, o.needs ? required_argument : no_argument, nullptr, code});
  }
  longOptions.push_back({"help", no_argument, nullptr, 'h'});
  longOptions.push_back({});

  ReadArguments read;
  const int argc = static_cast<int>(strings.size());
  // getopt_long keeps its place in globals of the C library: 0 makes it start afresh.
  ::opterr = 0;
  ::optind = 0;
  for (int c; (c = ::getopt_long(argc, argv.data(), letters.c_str(), longOptions.data(), nullptr)) != -1;) {
    if (c == 1) {
      read.arguments.operands.push_back(::optarg);
    } else if (c == 'h') {
      read.help = true;
    } else if (c == '?' || c == ':') {
      if (read.mistake.empty()) read.mistake = mistakeOf(c, ::optopt, argv[::optind - 1], options);
    } else {
      read.arguments.options.emplace_back(nameOf(*optionOf(c, options)), ::optarg ? ::optarg : "");
    }
  }
  for (int i = ::optind; i < argc; ++i) read.arguments.operands.push_back(argv[i]);
  return read;
}

std::string operandMistake(const std::vector<std::string>& operands, const Operands& expected) {
  if (operands.size() >= expected.min && operands.size() <= expected.max) return "";
  if (expected.expected) return expected.expected;
  return "unknown argument '" + operands[expected.max] + "'";
}

}  // namespace ftindex::tool
