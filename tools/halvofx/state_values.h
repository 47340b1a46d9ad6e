// The value of every handled parameter in an engine state, read back from its blocks
// (engine/parameter_readback.h), and the forms halvofx writes them in: stored settings and
// preset files.
#pragma once

#include <string>
#include <vector>

#include "engine/parameter_readback.h"
#include "engine/state_blocks.h"
#include "parameter_catalogue.h"
#include "stored_settings.h"

namespace halvo::halvofx {

struct StateValue {
  const CatalogueEntry* entry = nullptr;
  orvasonic::ReadBackValue read{};
};

// Every parameter the engine handles, in ascending identifier order.
[[nodiscard]] std::vector<StateValue> ReadState(const orvasonic::EngineSection& state,
                                                const ParameterCatalogue& catalogue);

// The values as stored settings, in the same order.
[[nodiscard]] std::vector<StoredValue> AsStoredValues(const std::vector<StateValue>& values);

// Whether PresetText writes the value as a line (see below).
[[nodiscard]] bool InPresetFile(const StateValue& value);

// A preset file (docs/presets.md) that sets every value in order, after the comment lines given.
// Left out, each with a comment line that says so: values that are no finite number (a preset
// file holds none), and parameters without a block (the library answers false for them, which
// stops a preset file there).
[[nodiscard]] std::string PresetText(const std::vector<StateValue>& values,
                                     const std::vector<std::string>& comments);

}  // namespace halvo::halvofx
