/*
 * A table of registrar functions is run over the CLI11 app, each adding its command or group of
 * commands with the same shared context. The order of the table is the order in which the
 * subcommands are added.
 */
#include "command_registry.h"

#include <iterator>

namespace halvo::halvofx {

// One registrar per command (or group of commands), each in its own file under commands/.
void AddListCommand(CLI::App& app, CommandContext& context);
void AddDescribeCommand(CLI::App& app, CommandContext& context);
void AddSetCommand(CLI::App& app, CommandContext& context);
void AddLoadCommand(CLI::App& app, CommandContext& context);
void AddShowCommands(CLI::App& app, CommandContext& context);  // get, show
void AddSaveCommand(CLI::App& app, CommandContext& context);
void AddStoreCommands(CLI::App& app, CommandContext& context);  // store, restore
void AddSyncCommand(CLI::App& app, CommandContext& context);
void AddHoldCommand(CLI::App& app, CommandContext& context);
void AddResponseCommand(CLI::App& app, CommandContext& context);
void AddPlotCommand(CLI::App& app, CommandContext& context);
void AddImportCommand(CLI::App& app, CommandContext& context);

namespace {

// A new command needs both a declaration above and an entry here: a registrar that is declared but
// not listed adds nothing, and one that is listed but not defined fails at link time.
constexpr CommandRegistrar kCommands[] = {
    AddListCommand,  AddDescribeCommand, AddSetCommand,    AddLoadCommand,
    AddShowCommands, AddSaveCommand,     AddStoreCommands, AddSyncCommand,
    AddHoldCommand,  AddResponseCommand, AddPlotCommand,   AddImportCommand,
};

}  // namespace

void AddCommands(CLI::App& app, CommandContext& context) {
  for (const CommandRegistrar add : kCommands) add(app, context);
}

}  // namespace halvo::halvofx
