// halvofx load [--check | --dry-run [--fs HZ] [--bytes] [--json]] FILE [SECTION]
#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

#include "command_context.h"
#include "commands.h"
#include "dry_run_command.h"
#include "library.h"
#include "preset_file.h"
#include "session_state.h"

namespace halvo::halvofx {
namespace {

// The fields are filled by CLI11 during parsing, those of dryRun through the options that
// AddDryRunOptions adds.
struct LoadOptions {
  std::string file;
  std::string section;
  bool check = false;
  DryRunOptions dryRun;
};

// The file read and checked whole, as the shell checks it, and every parameter in it handled by
// the engine (the library would stop the file at the first that is not); a message on err when not.
bool ReadPreset(CommandContext& context, const LoadOptions& options,
                std::vector<DryRunChange>& changes) {
  const shell::PresetText text = shell::ReadPresetFile(options.file.c_str());
  if (!text.ok) {
    std::fprintf(context.err, "halvofx: %s\n",
                 shell::DescribeFault(options.file, text.fault).c_str());
    return false;
  }
  // The section is passed as it stands, so no SECTION on the line reaches the parser as an empty
  // string.
  const shell::PresetParse parsed =
      shell::ParsePreset(text.text, options.section, context.catalogue.RenderSet());
  if (!parsed.ok) {
    std::fprintf(context.err, "halvofx: %s\n",
                 shell::DescribeFault(options.file, parsed.fault).c_str());
    return false;
  }
  for (const shell::PresetChange& change : parsed.changes) {
    const CatalogueEntry* entry = context.catalogue.FindById(change.id);
    const char* refusal = nullptr;
    // The order matters: the null test guards Handled, and info is dereferenced in the next branch
    // only for an entry that is handled.
    if (entry == nullptr || !entry->Handled()) {
      refusal = "is not handled by this engine";
    } else if (entry->info->blockId == orvasonic::kNoBlockId) {
      refusal = "sends no block, so the library answers false for it";
    }
    if (refusal != nullptr) {
      std::fprintf(context.err, "halvofx: %s:%u: %s (%u) %s; loading would stop there\n",
                   options.file.c_str(), change.line, change.name, change.id, refusal);
      return false;
    }
    // Changes are added as they pass, so after a refusal the vector still holds those before it.
    // Callers may use it only when the result is true.
    changes.push_back({entry, change.value});
  }
  return true;
}

int Run(CommandContext& context, const LoadOptions& options) {
  // Tested before the file is read, so the clash is a usage error even when the file is missing or
  // faulty.
  if (options.check && options.dryRun.enabled) {
    return context.UsageError("--check and --dry-run exclude each other");
  }
  std::vector<DryRunChange> changes;
  // Checking, dry run and real load all pass through here, so a preset with one refused parameter
  // stops before anything is applied.
  if (!ReadPreset(context, options, changes)) return kExitFailed;
  const std::string shown =
      options.section.empty() ? options.file : options.file + " [" + options.section + "]";
  if (options.check) {
    std::fprintf(context.out, "%s: %zu change%s, every one handled by this engine\n", shown.c_str(),
                 changes.size(), changes.size() == 1 ? "" : "s");
    return kExitDone;
  }
  // Both this and the check above return before Run asks the context for the library.
  if (options.dryRun.enabled) return RunDryRun(context, changes, options.dryRun);
  HostedLibrary* library = context.Library();
  if (library == nullptr) return kExitFailed;
  if (!LiveSessionExists()) PrintFreshSessionNote(context.err);
  // An empty section becomes no section, which RunLoad passes on as a null pointer. A SECTION
  // typed as an empty string is therefore treated like one left out.
  const std::optional<std::string> section =
      options.section.empty() ? std::nullopt : std::optional<std::string>(options.section);
  // The library is given the file's name, not the changes parsed above; those served the check.
  return RunLoad(library->LoadParametersFromFile, options.file, section, context.out, context.err);
}

}  // namespace

void AddLoadCommand(CLI::App& app, CommandContext& context) {
  // The callback holds a copy of this pointer, so the options parsed later are still there when
  // Run reads them.
  const auto options = std::make_shared<LoadOptions>();
  CLI::App* load =
      app.add_subcommand("load",
                         "check a preset file (docs/presets.md) and hand it to the library's "
                         "LoadParametersFromFile, which applies it through the shell module");
  load->add_option("FILE", options->file, "the preset file")->required();
  load->add_option("SECTION", options->section, "a section of the file to apply");
  load->add_flag("--check", options->check, "only check the file: nothing is applied");
  AddDryRunOptions(*load, options->dryRun);
  load->callback([&context, options] {
    context.Choose("load", [&context, options] { return Run(context, *options); });
  });
}

}  // namespace halvo::halvofx
