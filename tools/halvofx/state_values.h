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

// A preset file (docs/presets.md) that sets every value in order, after the comment lines given.
// Values that are no finite number cannot be written in a preset file: they are left out, each
// with a comment line that says so.
[[nodiscard]] std::string PresetText(const std::vector<StateValue>& values,
                                     const std::vector<std::string>& comments);

}  // namespace halvo::halvofx
