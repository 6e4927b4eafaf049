/*
 * Defines a rebuild command whose run answers with a usage error and leaves the database alone.
 */
#include "command.h"

namespace ftindex::tool {
namespace {

int runrebuild(Context& ctx, const Args&) { return usageError(ctx, rebuildCommand(), "not implemented yet"); }

}  // namespace

const Command& rebuildCommand() {
  static const Command command{"rebuild", "(in progress)", "Usage: ftindex-tool rebuild\n", false, runrebuild};
  return command;
}

}  // namespace ftindex::tool
