// The state-dump reader over arbitrary text: a state or nothing, never a crash.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "adspsim/model/dump_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<adspsim::SimulatorState> state =
      adspsim::ParseDump(std::string_view(reinterpret_cast<const char*>(data), size));
  if (state) {
    for (const adspsim::ModuleState& module : state->modules) (void)state->Module(module.id);
  }
  return 0;
}
