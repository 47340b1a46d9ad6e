// The render set as halvofx shows it: every name of the name table joined with what the engine
// knows of it (engine/parameter_metadata.h), or marked as not handled by this engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/parameter_metadata.h"

class CParamMap;

namespace halvo::halvofx {

struct CatalogueEntry {
  uint32_t id = 0;
  const char* name = "";                           // the name table's spelling
  const orvasonic::ParameterInfo* info = nullptr;  // null: the engine does not handle it

  [[nodiscard]] bool Handled() const { return info != nullptr; }
};

class ParameterCatalogue {
 public:
  // The whole render set, in ascending identifier order. Null when memory runs out.
  [[nodiscard]] static std::unique_ptr<ParameterCatalogue> Build();
  ~ParameterCatalogue();

  [[nodiscard]] const std::vector<CatalogueEntry>& Entries() const { return m_Entries; }
  // A NAME in any ASCII case, or a decimal identifier; null when the render set has neither.
  [[nodiscard]] const CatalogueEntry* Find(std::string_view nameOrId) const;
  [[nodiscard]] const CatalogueEntry* FindById(uint32_t id) const;
  // The render set's name table, for units that take one (built).
  [[nodiscard]] const CParamMap& RenderSet() const { return *m_RenderSet; }

 private:
  ParameterCatalogue() = default;

  std::unique_ptr<CParamMap> m_RenderSet;
  std::vector<CatalogueEntry> m_Entries;
};

}  // namespace halvo::halvofx
