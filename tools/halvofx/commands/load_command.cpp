// halvofx load FILE [SECTION]
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

#include "command_context.h"
#include "commands.h"
#include "library.h"

namespace halvo::halvofx {
namespace {

struct LoadOptions {
  std::string file;
  std::string section;
};

int Run(CommandContext& context, const LoadOptions& options) {
  HostedLibrary* library = context.Library();
  if (library == nullptr) return kExitFailed;
  const std::optional<std::string> section =
      options.section.empty() ? std::nullopt : std::optional<std::string>(options.section);
  return RunLoad(library->LoadParametersFromFile, options.file, section, context.out, context.err);
}

}  // namespace

void AddLoadCommand(CLI::App& app, CommandContext& context) {
  const auto options = std::make_shared<LoadOptions>();
  CLI::App* load = app.add_subcommand(
      "load",
      "hand a preset file (docs/presets.md) to the library's LoadParametersFromFile, "
      "which applies it through the shell module");
  load->add_option("FILE", options->file, "the preset file")->required();
  load->add_option("SECTION", options->section, "a section of the file to apply");
  load->callback([&context, options] {
    context.Choose("load", [&context, options] { return Run(context, *options); });
  });
}

}  // namespace halvo::halvofx
