// halvofx set [--strict] [--dry-run [--fs HZ] [--bytes] [--json]] NAME|ID VALUE...
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "change_list.h"
#include "command_context.h"
#include "commands.h"
#include "dry_run_command.h"
#include "library_session.h"

namespace halvo::halvofx {
namespace {

struct SetOptions {
  std::vector<std::string> pairs;
  bool strict = false;
  DryRunOptions dryRun;
};

int Run(CommandContext& context, const SetOptions& options) {
  std::vector<ParameterChange> changes;
  // A change is checked against the rate it will be computed for: the --fs value in a dry run,
  // otherwise the session rate.
  const ChangeListRules rules{options.strict,
                              options.dryRun.enabled ? options.dryRun.fs : kSessionRate};
  // All the pairs are read before anything is opened or sent, so a mistake in the last pair leaves
  // the first one unapplied too.
  if (const std::string error = ReadChanges(context.catalogue, options.pairs, rules, changes);
      !error.empty()) {
    return context.UsageError(error);
  }
  // The dry run returns before OpenLibrarySession, so it needs no session. Only the entry and the
  // value of each change are passed on.
  if (options.dryRun.enabled) {
    std::vector<DryRunChange> dry;
    for (const ParameterChange& change : changes) dry.push_back({change.entry, change.value});
    return RunDryRun(context, dry, options.dryRun);
  }
  // The session is owned here and released on return, after RunSet has finished with it.
  const std::unique_ptr<LibrarySession> session = OpenLibrarySession(context);
  if (!session) return kExitFailed;
  return RunSet(*session, changes, context.out, context.err);
}

}  // namespace

void AddSetCommand(CLI::App& app, CommandContext& context) {
  const auto options = std::make_shared<SetOptions>();
  CLI::App* set = app.add_subcommand(
      "set",
      "set each parameter in turn through the library; every argument is checked before "
      "the first change, and the first change the library does not take stops the rest");
  // Names and values arrive as one flat list, such as NAME VALUE NAME VALUE; pairing them up is
  // left to ReadChanges.
  set->add_option("NAME|ID VALUE", options->pairs,
                  "a render parameter the engine handles (name in any case, or identifier) and "
                  "its value")
      ->required();
  set->add_flag("--strict", options->strict,
                "refuse values outside a parameter's limits instead of limiting them");
  AddDryRunOptions(*set, options->dryRun);
  set->callback([&context, options] {
    context.Choose("set", [&context, options] { return Run(context, *options); });
  });
}

}  // namespace halvo::halvofx
