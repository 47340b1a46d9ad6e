// The stored settings: the "Param%u" values of the registry's General key, which the first client
// of a session seeds the engine from, and which `halvofx store` writes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/state_blocks.h"
#include "os/registry_writer.h"
#include "parameter_catalogue.h"

namespace halvo::halvofx {

struct StoredValue {
  uint32_t id = 0;
  double value = 0.0;
};

// The stored value of every render-set parameter that has one, in ascending identifier order, read
// as the library reads them: binary values of at most 8 bytes filling the double from its low
// bytes; other types and longer values are passed over.
[[nodiscard]] std::vector<StoredValue> ReadStoredValues(const ParameterCatalogue& catalogue);

// A private engine as a session's first client makes it: initialised at fs, then every stored
// value the engine handles applied in order.
[[nodiscard]] std::unique_ptr<orvasonic::EngineSection> SeededEngine(
    double fs, const std::vector<StoredValue>& seeds);

// Writes the values as "Param%u" binary doubles (os/registry_writer.h).
[[nodiscard]] os::RegistryWriteResult WriteStoredValues(const std::vector<StoredValue>& values);

}  // namespace halvo::halvofx
