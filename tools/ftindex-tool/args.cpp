// The argument splitting that the commands share.
#include <algorithm>

#include "command.h"

namespace ftindex::tool {

bool SplitArgs::has(std::string_view flag) const { return std::ranges::find(flags, flag) != flags.end(); }

std::optional<SplitArgs> splitArgs(const Context& ctx, const Command& command, const Args& args,
                                   std::initializer_list<std::string_view> known) {
  SplitArgs split;
  for (const std::string& arg : args) {
    if (!arg.starts_with("--")) {
      split.operands.push_back(arg);
    } else if (std::ranges::find(known, arg) != known.end()) {
      split.flags.push_back(arg);
    } else {
      usageError(ctx, command, "unknown option '" + arg + "'");
      return std::nullopt;
    }
  }
  return split;
}

int noOperands(const Context& ctx, const Command& command, const SplitArgs& split) {
  if (split.operands.empty()) return kSuccess;
  return usageError(ctx, command, "unknown argument '" + split.operands.front() + "'");
}

}  // namespace ftindex::tool
