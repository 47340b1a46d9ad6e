/*
 * Turns the options of an analysis command into an engine state, or into one line saying why there
 * is none. ReadAnalysisState takes the session's state when neither a preset nor a --set is given;
 * otherwise it makes one new engine and passes it by reference through FromPreset and then
 * FromSets, so that the --set changes land on top of the preset. Both hand back a state of their
 * own built from that engine. The options must be registered and the line parsed before the state
 * is read.
 */
#include "analysis_state.h"

#include <CLI/CLI.hpp>

#include <cmath>

#include "numbers.h"
#include "preset_file.h"
#include "response/fresh_engine.h"
#include "session_state.h"

namespace halvo::halvofx {
namespace {

// The rates an engine is designed at: below 8 kHz no band fits, above 384 kHz no DSP runs.
constexpr double kLowestRate = 8000.0;
constexpr double kHighestRate = 384000.0;

// The engine stays null, which is how a caller tells a failure from a state. The flag separates a
// mistake on the line from a preset or session that could not be read.
AnalysisState Failure(std::string error, bool usage) {
  AnalysisState state;
  state.error = std::move(error);
  state.usageError = usage;
  return state;
}

// The result owns its section, because the engine passed in is a local of ReadAnalysisState and is
// gone when the caller uses the state.
AnalysisState FromEngine(const response::FreshEngine& engine, std::string source) {
  AnalysisState state;
  state.engine = std::make_unique<orvasonic::EngineSection>(engine.Section());
  state.source = std::move(source);
  return state;
}

AnalysisState FromPreset(const ParameterCatalogue& catalogue, const AnalysisStateOptions& options,
                         response::FreshEngine& engine) {
  const std::string& file = options.presetArgs[0];
  const std::string section = options.presetArgs.size() > 1 ? options.presetArgs[1] : "";
  const shell::PresetText text = shell::ReadPresetFile(file.c_str());
  if (!text.ok) return Failure(shell::DescribeFault(file, text.fault), false);
  // The whole file is parsed before the first change is applied, so a fault on a late line returns
  // with the engine untouched.
  const shell::PresetParse parse = shell::ParsePreset(text.text, section, catalogue.RenderSet());
  if (!parse.ok) return Failure(shell::DescribeFault(file, parse.fault), false);
  for (const shell::PresetChange& change : parse.changes) {
    // A value the engine does not act on changes nothing, as when the shell applies the file.
    (void)engine.Set(change.id, change.value);
  }
  return FromEngine(engine, section.empty() ? file : file + " [" + section + "]");
}

AnalysisState FromSets(const ParameterCatalogue& catalogue, const AnalysisStateOptions& options,
                       response::FreshEngine& engine, std::string source) {
  for (const std::string& set : options.sets) {
    // The split is at the first '='. For "RNDR_BAND1_GAIN=6" equals is 15, so the name is the
    // first 15 characters and the value is the "6" from index 16 on.
    const size_t equals = set.find('=');
    if (equals == std::string::npos) {
      return Failure("--set takes NAME=VALUE; \"" + set + "\" has no '='", true);
    }
    const CatalogueEntry* entry = catalogue.Find(set.substr(0, equals));
    if (entry == nullptr) {
      return Failure("unknown render parameter \"" + set.substr(0, equals) +
                         "\" (halvofx list shows the names)",
                     true);
    }
    if (!entry->Handled()) {
      return Failure(std::string(entry->name) + " is not handled by this engine", true);
    }
    const std::optional<double> value = ParseValue(set.substr(equals + 1));
    if (!value) {
      return Failure("value \"" + set.substr(equals + 1) + "\" for " + entry->name +
                         " is not a finite decimal number",
                     true);
    }
    (void)engine.Set(entry->id, *value);
  }
  // With a preset the text becomes, for example, "peak.preset and --set changes on a new engine";
  // without one source is empty and the "and" is left out.
  if (!options.sets.empty()) {
    source += source.empty() ? "" : " and ";
    source += "--set changes on a new engine";
  }
  return FromEngine(engine, source);
}

}  // namespace

// CLI11 keeps references to the fields of options and fills them during the parse, so the object
// must outlive it.
void AddAnalysisStateOptions(CLI::App& command, AnalysisStateOptions& options) {
  command
      .add_option("--preset", options.presetArgs,
                  "read the state a preset file (and section) makes on a new engine instead of "
                  "the live session's")
      ->type_name("FILE [SECTION]")
      ->expected(1, 2);
  // Without allow_extra_args(false) a vector option goes on taking the bare words after it, and
  // "--set A=1 eq1" would swallow the target eq1.
  command
      .add_option("--set", options.sets,
                  "apply NAME=VALUE to a new engine (after --preset, when given); repeatable")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  command
      .add_option("--fs", options.fs,
                  "the sample rate in Hz a new engine is designed at and the words are "
                  "evaluated at (default 48000, the session's rate)")
      ->check(CLI::Range(kLowestRate, kHighestRate));
}

AnalysisState ReadAnalysisState(const ParameterCatalogue& catalogue,
                                const AnalysisStateOptions& options) {
  // Comparisons with NaN are false, so a range check on --fs that compares with both ends does not
  // stop it.
  if (!std::isfinite(options.fs)) return Failure("--fs must be a finite rate", true);
  if (options.presetArgs.empty() && options.sets.empty()) {
    CurrentState current = ReadCurrentState(catalogue, options.fs);
    // When there is no engine, source carries the reason instead of a description.
    if (!current.engine) return Failure(current.source, false);
    AnalysisState state;
    state.engine = std::move(current.engine);
    state.source = std::move(current.source);
    return state;
  }
  response::FreshEngine engine(options.fs);
  std::string source;
  if (!options.presetArgs.empty()) {
    AnalysisState fromPreset = FromPreset(catalogue, options, engine);
    // Either the preset failed or it is all that was asked for. Otherwise only its source text is
    // kept: its changes are already in engine, and FromSets builds the final state from there.
    if (!fromPreset.engine || options.sets.empty()) return fromPreset;
    source = fromPreset.source;
  }
  return FromSets(catalogue, options, engine, source);
}

}  // namespace halvo::halvofx
