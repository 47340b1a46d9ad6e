// The commands of halvofx, each registered once.
#pragma once

#include "command_context.h"

namespace halvo::halvofx {

// Adds every command to app, in the order `halvofx --help` lists them.
void AddCommands(CLI::App& app, CommandContext& context);

}  // namespace halvo::halvofx
