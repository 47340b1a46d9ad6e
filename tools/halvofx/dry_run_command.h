// The options and the run that `set --dry-run` and `load --dry-run` share.
#pragma once

#include <vector>

#include "command_context.h"
#include "dry_run.h"

namespace halvo::halvofx {

struct DryRunOptions {
  bool enabled = false;  // --dry-run
  double fs = 48000.0;   // --fs: the rate of the fresh engine when no session is live
  bool bytes = false;    // --bytes: the whole record as hex
  bool json = false;     // --json
};

// Adds --dry-run, --fs, --bytes and --json to command.
void AddDryRunOptions(CLI::App& command, DryRunOptions& options);

// Makes the changes on a private copy of the current state and reports each; nothing is sent and
// no shared state is touched.
[[nodiscard]] int RunDryRun(CommandContext& context, const std::vector<DryRunChange>& changes,
                            const DryRunOptions& options);

}  // namespace halvo::halvofx
