/*
 * Moves parameter values between the registry and an engine. Reading and writing share ValueName
 * and the raw bytes of a double, so both sides agree on name and format. SeededEngine applies such
 * values to a fresh engine.
 */
#include "stored_settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/dispatch.h"
#include "engine/engine_init.h"
#include "os/registry.h"

namespace halvo::halvofx {
namespace {

std::u16string ValueName(uint32_t id) {
  char narrow[32];
  // Identifier 92 gives Param92; the text is plain ASCII, so widening it char by char is exact.
  std::snprintf(narrow, sizeof narrow, "Param%u", static_cast<unsigned>(id));
  return std::u16string(narrow, narrow + std::strlen(narrow));
}

}  // namespace

std::vector<StoredValue> ReadStoredValues(const ParameterCatalogue& catalogue) {
  std::vector<StoredValue> values;
  const os::RegistryKey key = os::RegistryKey::OpenLocalMachine(os::kGeneralKey);
  if (!key.IsOpen()) return values;
  for (const CatalogueEntry& entry : catalogue.Entries()) {
    // Reset for each entry: a binary value shorter than 8 bytes then leaves the remaining bytes
    // zero instead of keeping those of the previous parameter.
    double value = 0.0;
    uint32_t size = sizeof value;
    os::RegType type = os::RegType::None;
    if (key.QueryValue(ValueName(entry.id).c_str(), &value, &size, &type) &&
        type == os::RegType::Binary) {
      values.push_back({entry.id, value});
    }
  }
  return values;
}

std::unique_ptr<orvasonic::EngineSection> SeededEngine(double fs,
                                                       const std::vector<StoredValue>& seeds) {
  auto engine = std::make_unique<orvasonic::EngineSection>();
  // Must come before the seeds, which change an engine that is already set up for fs.
  orvasonic::InitializeEngine(engine->params, engine->coefs, engine->states, fs);
  for (const StoredValue& seed : seeds) {
    // A value the engine does not handle changes nothing, as in the library's seeding.
    static_cast<void>(orvasonic::SetParameter(engine->params, engine->coefs, seed.id, seed.value));
  }
  return engine;
}

os::RegistryWriteResult WriteStoredValues(const std::vector<StoredValue>& values) {
  std::vector<os::RegBinaryValue> binary;
  for (const StoredValue& v : values) {
    os::RegBinaryValue value{ValueName(v.id), std::vector<uint8_t>(sizeof v.value)};
    std::memcpy(value.data.data(), &v.value, sizeof v.value);
    binary.push_back(std::move(value));
  }
  return os::WriteLocalMachineBinaryValues(os::kGeneralKey, binary);
}

}  // namespace halvo::halvofx
