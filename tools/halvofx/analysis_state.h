// The engine state that response, plot and import-free analysis commands read: changes given on
// the command line (--set) or a preset file (--preset) applied to an engine of their own, else
// the live session's state (read without writing it), else the state a new session starts from.
// Nothing here talks to the device or writes a session's state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/state_blocks.h"
#include "parameter_catalogue.h"

namespace CLI {
class App;
}

namespace halvo::halvofx {

struct AnalysisStateOptions {
  std::vector<std::string> presetArgs;  // --preset FILE [SECTION]
  std::vector<std::string> sets;        // --set NAME=VALUE, in order
  double fs = 48000.0;                  // --fs
};

// Adds --preset, --set and --fs to a command.
void AddAnalysisStateOptions(CLI::App& command, AnalysisStateOptions& options);

struct AnalysisState {
  std::unique_ptr<orvasonic::EngineSection> engine;  // null: see error
  std::string source;       // where the state comes from, for titles and reports
  std::string error;        // why there is no state (one line)
  bool usageError = false;  // error is a mistake on the command line
};

[[nodiscard]] AnalysisState ReadAnalysisState(const ParameterCatalogue& catalogue,
                                              const AnalysisStateOptions& options);

}  // namespace halvo::halvofx
