// Reads the simulator's state dump (adspsim_model_dump, `adspsim --dump`) back into values, for
// tests and tools that compare what the module holds with what was sent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace adspsim {

struct ModuleState {
  uint32_t id = 0;
  bool enabled = false;
  std::map<std::string, uint32_t> counts;           // by command name
  std::map<uint32_t, std::vector<int32_t>> blocks;  // payload words by block identifier
};

struct SimulatorState {
  std::vector<ModuleState> modules;
  uint32_t rejected = 0;

  // The module with this identifier, or null.
  [[nodiscard]] const ModuleState* Module(uint32_t id) const;
};

// Parses a whole dump; nullopt when the text is not one (malformed JSON, a missing or mistyped
// member, a number out of range).
[[nodiscard]] std::optional<SimulatorState> ParseDump(std::string_view text);

}  // namespace adspsim
