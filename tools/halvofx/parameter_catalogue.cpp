/*
 * Joins the render set's name table with what the engine knows of each parameter, and looks
 * entries up by name or identifier. Build prepares the name table first and then walks it once to
 * fill m_Entries. A lookup by name is turned into an identifier by the table and ends in FindById.
 */
#include "parameter_catalogue.h"

#include <algorithm>
#include <new>

#include "numbers.h"
#include "params/ParamMap.h"

namespace halvo::halvofx {

// Defined here because the header only forward-declares CParamMap, and unique_ptr needs the
// complete type to delete it.
ParameterCatalogue::~ParameterCatalogue() = default;

std::unique_ptr<ParameterCatalogue> ParameterCatalogue::Build() {
  std::unique_ptr<ParameterCatalogue> catalogue(new (std::nothrow) ParameterCatalogue);
  if (!catalogue) return nullptr;
  catalogue->m_RenderSet.reset(new (std::nothrow) CParamMap(params::kRenderSet));
  if (!catalogue->m_RenderSet || !catalogue->m_RenderSet->Build()) return nullptr;
  CParamMap& set = *catalogue->m_RenderSet;
  for (const params::ParamEntry* entry = set.First(); entry != nullptr; entry = set.Next()) {
    catalogue->m_Entries.push_back(
        {entry->id, entry->narrowName, orvasonic::FindParameterInfo(entry->id)});
  }
  return catalogue;
}

const CatalogueEntry* ParameterCatalogue::FindById(uint32_t id) const {
  // The binary search relies on m_Entries being in ascending id order, which is the order Build
  // appends them in.
  const auto it = std::lower_bound(
      m_Entries.begin(), m_Entries.end(), id,
      [](const CatalogueEntry& entry, uint32_t wanted) { return entry.id < wanted; });
  return it != m_Entries.end() && it->id == id ? &*it : nullptr;
}

const CatalogueEntry* ParameterCatalogue::Find(std::string_view nameOrId) const {
  // Text that parses as an identifier is not tried as a name afterwards, even when no entry has
  // that id.
  if (const std::optional<uint32_t> id = ParseIdentifier(nameOrId)) return FindById(*id);
  const params::ParamEntry* entry = m_RenderSet->FindByName(nameOrId);
  return entry != nullptr ? FindById(entry->id) : nullptr;
}

}  // namespace halvo::halvofx
