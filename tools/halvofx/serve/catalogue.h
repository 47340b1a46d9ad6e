// The parameters the tuning page shows: every parameter the engine acts on, joined with its name
// from the render set, the section of the page it belongs to and the range its control offers.
// Built once; read from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/parameter_metadata.h"
#include "engine/state_blocks.h"
#include "params/ParamMap.h"

namespace halvo::serve {

inline constexpr double kEngineSampleRate = 48000.0;

struct CatalogueEntry {
  const orvasonic::ParameterInfo* info = nullptr;
  std::string name;   // the render set's spelling
  std::string group;  // "chain", "bass", ...; "eq1", "eq1r", "eq2", "eq3" for band parameters
  std::string label;  // what the page calls it
  int band = 0;       // 1 ... 10 for band parameters
  int field = -1;     // BandField for band parameters
  double low = 0.0;   // the range of its control (within the engine's limits where it has them)
  double high = 0.0;
  double step = 0.0;
};

class Catalogue {
 public:
  Catalogue();

  [[nodiscard]] const std::vector<CatalogueEntry>& Entries() const { return m_Entries; }
  // By render-set name in any ASCII case, or null for a name the engine does not act on.
  [[nodiscard]] const CatalogueEntry* FindByName(std::string_view name) const;
  [[nodiscard]] const CatalogueEntry* FindById(uint32_t id) const;
  [[nodiscard]] const CParamMap& RenderSet() const { return m_RenderSet; }

  // The metadata document of the API (docs/tuning-page.md).
  [[nodiscard]] nlohmann::json Metadata() const;

  // Every parameter's current value, in Entries() order.
  [[nodiscard]] std::vector<double> ValuesOf(const orvasonic::EngineSection& state) const;
  // {"NAME": value, ...} of the given values (Entries() order); entries whose mask is false are
  // left out when a mask is given.
  [[nodiscard]] nlohmann::json ValuesJson(const std::vector<double>& values,
                                          const std::vector<bool>* mask = nullptr) const;

  // A preset file (docs/presets.md) that gives the engine this state again when loaded.
  [[nodiscard]] std::string PresetText(const std::vector<double>& values) const;

 private:
  CParamMap m_RenderSet;
  std::vector<CatalogueEntry> m_Entries;
};

// The value as a JSON number: finite doubles as they are, anything else as null.
[[nodiscard]] nlohmann::json NumberJson(double value);

}  // namespace halvo::serve
