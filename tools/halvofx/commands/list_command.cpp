// halvofx list [PATTERN]
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "command_context.h"
#include "commands.h"

namespace halvo::halvofx {

void AddListCommand(CLI::App& app, CommandContext& context) {
  // CLI11 stores the pattern here after this function has returned, so the callback shares
  // ownership. Without a PATTERN it stays empty, and RunList is still called with it.
  const auto pattern = std::make_shared<std::string>();
  CLI::App* list = app.add_subcommand(
      "list",
      "show the identifier and name of every render parameter, with its kind and unit "
      "when this engine handles it");
  list->add_option("PATTERN", *pattern,
                   "keep the names that contain it (any case), or that match it whole when it "
                   "holds * or ?");
  // The catalogue and streams are read from context when the work runs, so context must outlive
  // the callback.
  list->callback([&context, pattern] {
    context.Choose("list", [&context, pattern] {
      return RunList(context.catalogue, *pattern, context.out, context.err);
    });
  });
}

}  // namespace halvo::halvofx
