/*
 * Registers the dry-run options on a command and carries out the run: read the current state, pass
 * the changes to DryRun, print the steps as text or JSON. CLI11 writes the parsed values through
 * the references it is given here, so the options object must live until parsing is done.
 * RunDryRun does not look at the enabled flag; the caller decides on it.
 */
#include "dry_run_command.h"

#include <CLI/CLI.hpp>

#include "dry_run_report.h"
#include "request_target.h"
#include "session_state.h"

namespace halvo::halvofx {

void AddDryRunOptions(CLI::App& command, DryRunOptions& options) {
  command.add_flag("--dry-run", options.enabled,
                   "make the changes on a private copy of the engine and show what would be sent "
                   "(block, words, request); nothing is sent");
  command
      .add_option("--fs", options.fs,
                  "with --dry-run and no live session: the sample rate of the fresh engine")
      ->check(CLI::PositiveNumber);
  command.add_flag("--bytes", options.bytes, "with --dry-run: the whole request record as hex");
  command.add_flag("--json", options.json, "with --dry-run: the report as JSON");
}

int RunDryRun(CommandContext& context, const std::vector<DryRunChange>& changes,
              const DryRunOptions& options) {
  const CurrentState state = ReadCurrentState(context.catalogue, options.fs);
  // Without an engine, source holds the reason for the failure, not a description of the state.
  if (!state.engine) {
    std::fprintf(context.err, "halvofx: %s\n", state.source.c_str());
    return kExitFailed;
  }
  const std::vector<DryRunStep> steps = DryRun(*state.engine, changes, {SessionModuleId()});
  // The rate comes from the engine that was read, not from options.fs, so limits that scale with
  // it are shown for the engine the changes ran on.
  const DryRunReportOptions report{state.engine->params.fs, options.bytes};
  if (options.json) {
    nlohmann::json json = DryRunJson(steps, report);
    json["state"] = state.source;
    json["live"] = state.live;
    std::fprintf(context.out, "%s\n", json.dump(2).c_str());
  } else {
    std::fprintf(context.out, "dry run on %s; nothing is sent\n", state.source.c_str());
    PrintDryRun(steps, report, context.out);
  }
  return kExitDone;
}

}  // namespace halvo::halvofx
