// halvofx get NAME|ID... [--json]   and   halvofx show [PATTERN] [--json]
#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "command_context.h"
#include "commands.h"
#include "metadata_json.h"
#include "name_pattern.h"
#include "session_state.h"
#include "state_values.h"
#include "value_text.h"

namespace halvo::halvofx {
namespace {

// Shared by both commands, each of which fills its own field: get leaves pattern empty and show
// leaves names empty.
struct ShowOptions {
  std::vector<std::string> names;  // get
  std::string pattern;             // show
  bool json = false;
};

// Joins name, identifier and value text: RNDR_BALANCE with identifier 3 and the text "-10" gives
// "RNDR_BALANCE (3) = -10". A decoded value gets a suffix saying what it was worked out from,
// since it is not held as such.
std::string ValueLine(const StateValue& v) {
  std::string line = std::string(v.entry->name) + " (" + std::to_string(v.entry->id) +
                     ") = " + ValueText(*v.entry->info, v.read.value);
  if (v.read.source == orvasonic::ValueSource::kDecoded) {
    line += std::string(" (not kept: decoded from ") + v.read.where + ")";
  }
  return line;
}

// Carries the same facts as ValueLine, with the source turned into a flag: kept is true for kKept
// and false for any other source. Here "where" is given for kept values too, while the text line
// shows it for decoded ones alone.
nlohmann::json ValueJson(const StateValue& v) {
  return {{"id", v.entry->id},
          {"name", v.entry->name},
          {"value", NumberJson(v.read.value)},
          {"unit", orvasonic::UnitOf(v.entry->info->kind)},
          {"kept", v.read.source == orvasonic::ValueSource::kKept},
          {"where", v.read.where}};
}

// The common end of get and show. With no live session the JSON says so in its own fields, while
// the text form puts the note on the error stream, so that the output stream holds value lines and
// nothing else.
int Report(CommandContext& context, const CurrentState& state,
           const std::vector<StateValue>& values, bool json) {
  if (json) {
    // Made an array explicitly, because a default json value is null and would print as null if
    // there were no values.
    nlohmann::json parameters = nlohmann::json::array();
    for (const StateValue& v : values) parameters.push_back(ValueJson(v));
    const nlohmann::json document = {
        {"state", state.source}, {"live", state.live}, {"parameters", parameters}};
    std::fprintf(context.out, "%s\n", document.dump(2).c_str());
    return kExitDone;
  }
  if (!state.live) std::fprintf(context.err, "halvofx: %s\n", state.source.c_str());
  for (const StateValue& v : values) std::fprintf(context.out, "%s\n", ValueLine(v).c_str());
  return kExitDone;
}

// The values asked for, in the order asked; a usage error for a name that is not there.
int RunGet(CommandContext& context, const ShowOptions& options) {
  // Every name is resolved before the state is read, so one bad name prints no values at all. The
  // order is kept and repeats are not removed: a name given twice is shown twice.
  std::vector<const CatalogueEntry*> asked;
  for (const std::string& name : options.names) {
    const CatalogueEntry* entry = context.catalogue.Find(name);
    if (entry == nullptr) {
      return context.UsageError("unknown render parameter \"" + name +
                                "\" (halvofx list shows the names)");
    }
    // Reading the value below relies on this test: the result of ReadParameter is dereferenced
    // there without a check of its own.
    if (!entry->Handled()) {
      return context.UsageError(std::string(entry->name) + " (" + std::to_string(entry->id) +
                                ") is not handled by this engine: it has no value");
    }
    asked.push_back(entry);
  }
  const CurrentState state = ReadCurrentState(context.catalogue, kSessionRate);
  // With no engine, source holds the reason rather than a description of the state.
  if (!state.engine) {
    std::fprintf(context.err, "halvofx: %s\n", state.source.c_str());
    return kExitFailed;
  }
  std::vector<StateValue> values;
  for (const CatalogueEntry* entry : asked) {
    values.push_back(
        {entry, *orvasonic::ReadParameter(state.engine->params, state.engine->coefs, entry->id)});
  }
  return Report(context, state, values, options.json);
}

int RunShow(CommandContext& context, const ShowOptions& options) {
  const CurrentState state = ReadCurrentState(context.catalogue, kSessionRate);
  if (!state.engine) {
    std::fprintf(context.err, "halvofx: %s\n", state.source.c_str());
    return kExitFailed;
  }
  std::vector<StateValue> values;
  for (const StateValue& v : ReadState(*state.engine, context.catalogue)) {
    // The filter runs on values already read, so the order is the one ReadState gives.
    if (NameMatches(options.pattern, v.entry->name)) values.push_back(v);
  }
  // A pattern without a match is a failure and not a usage error, and it is reported before
  // Report, so --json prints no document in that case.
  if (values.empty()) {
    std::fprintf(context.err, "halvofx: no parameter this engine handles matches \"%s\"\n",
                 options.pattern.c_str());
    return kExitFailed;
  }
  return Report(context, state, values, options.json);
}

}  // namespace

void AddShowCommands(CLI::App& app, CommandContext& context) {
  // get and show have separate option objects, so parsing one command cannot disturb the other's
  // fields. Each callback holds a share of its own object, which keeps it alive after this
  // function returns.
  const auto getOptions = std::make_shared<ShowOptions>();
  CLI::App* get = app.add_subcommand(
      "get",
      "show the current value of each parameter named, read from the live session "
      "without changing it (with no live session: the state a new one would start in)");
  get->add_option("NAME|ID", getOptions->names, "a render parameter the engine handles")
      ->required();
  get->add_flag("--json", getOptions->json, "as JSON (docs/halvofx.md lists the fields)");
  get->callback([&context, getOptions] {
    context.Choose("get", [&context, getOptions] { return RunGet(context, *getOptions); });
  });

  const auto showOptions = std::make_shared<ShowOptions>();
  CLI::App* show = app.add_subcommand(
      "show", "show the current value of every parameter the engine handles, as get does");
  show->add_option("PATTERN", showOptions->pattern, "as for list");
  show->add_flag("--json", showOptions->json, "as JSON (docs/halvofx.md lists the fields)");
  show->callback([&context, showOptions] {
    context.Choose("show", [&context, showOptions] { return RunShow(context, *showOptions); });
  });
}

}  // namespace halvo::halvofx
