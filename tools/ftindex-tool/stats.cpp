/*
 * Defines a stats command whose run answers with a usage error and collects no figures.
 */
#include "command.h"

namespace ftindex::tool {
namespace {

int runstats(Context& ctx, const Args&) { return usageError(ctx, statsCommand(), "not implemented yet"); }

}  // namespace

const Command& statsCommand() {
  static const Command command{"stats", "(in progress)", "Usage: ftindex-tool stats\n", true, runstats};
  return command;
}

}  // namespace ftindex::tool
