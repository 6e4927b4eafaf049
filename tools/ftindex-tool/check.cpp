/*
 * Defines a check command whose run function only reports a usage error on ctx.err and returns
 * usageError's status.
 */
#include "command.h"

namespace ftindex::tool {
namespace {

int runcheck(Context& ctx, const Args&) { return usageError(ctx, checkCommand(), "not implemented yet"); }

}  // namespace

const Command& checkCommand() {
  static const Command command{"check", "(in progress)", "Usage: ftindex-tool check\n", true, runcheck};
  return command;
}

}  // namespace ftindex::tool
