// halvofx set NAME|ID VALUE [NAME|ID VALUE]...
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "command_context.h"
#include "commands.h"
#include "library.h"
#include "numbers.h"

namespace halvo::halvofx {
namespace {

struct SetOptions {
  std::vector<std::string> pairs;
};

// Every argument checked before the first change; an error message when one is wrong.
std::string ReadChanges(const ParameterCatalogue& catalogue, const std::vector<std::string>& args,
                        std::vector<ParameterChange>& changes) {
  if (args.size() % 2 != 0) {
    return "set takes NAME|ID VALUE pairs; \"" + args.back() + "\" has no value";
  }
  for (size_t i = 0; i < args.size(); i += 2) {
    const CatalogueEntry* entry = catalogue.Find(args[i]);
    if (entry == nullptr) {
      return "unknown render parameter \"" + args[i] + "\" (halvofx list shows the names)";
    }
    const std::optional<double> value = ParseValue(args[i + 1]);
    if (!value) {
      return "value \"" + args[i + 1] + "\" for " + entry->name + " is not a finite decimal number";
    }
    changes.push_back({entry->id, entry->name, *value});
  }
  return {};
}

int Run(CommandContext& context, const SetOptions& options) {
  std::vector<ParameterChange> changes;
  if (const std::string error = ReadChanges(context.catalogue, options.pairs, changes);
      !error.empty()) {
    return context.UsageError(error);
  }
  HostedLibrary* library = context.Library();
  if (library == nullptr) return kExitFailed;
  const SessionFunctions functions{library->Initialize, library->Uninitialize,
                                   library->SetParameter};
  return RunSet(functions, changes, context.out, context.err);
}

}  // namespace

void AddSetCommand(CLI::App& app, CommandContext& context) {
  const auto options = std::make_shared<SetOptions>();
  CLI::App* set = app.add_subcommand(
      "set",
      "set each parameter in turn through the library; every argument is checked before "
      "the first change, and the first change the library does not take stops the rest");
  set->add_option("NAME|ID VALUE", options->pairs,
                  "a render parameter (name in any case, or identifier) and its value")
      ->required();
  set->callback([&context, options] {
    context.Choose("set", [&context, options] { return Run(context, *options); });
  });
}

}  // namespace halvo::halvofx
