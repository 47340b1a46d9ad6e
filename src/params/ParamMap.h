// CParamMap: the pairs of one parameter set in an ordered map from identifier to entry, walked in
// ascending identifier order. The map is an array sorted by identifier, filled in one allocation
// from the set's names in the identifier order made at compile time.
//
// Usage: construct with a set selector (params/param_names.h: kRenderSet, kCaptureSet,
// kReducedCaptureSet), Build(), then walk with First() and Next(). The names are constants of the
// library; the map owns none of them. The walk position belongs to the map, so one user walks it
// at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "params/param_names.h"

namespace halvo::params {

struct ParamEntry {
  int32_t slot;            // kUnusedSlot in every entry; nothing reads it
  uint32_t id;             // equal to the map key
  const char16_t* name;    // the parameter's name
  const char* narrowName;  // the same name in ASCII
};

inline constexpr int32_t kUnusedSlot = -1;

}  // namespace halvo::params

class CParamMap {
 public:
  // The map starts empty; a selector other than the three sets gives a table that stays empty.
  explicit CParamMap(uint32_t set);
  virtual ~CParamMap();
  CParamMap(const CParamMap&) = delete;
  CParamMap& operator=(const CParamMap&) = delete;

  // Inserts every entry of the selected set (entries already present stay as they are) and ends
  // any walk in progress. False, with the map left empty, when memory runs out. Takes one
  // allocation when the map is empty; none after.
  [[nodiscard]] bool Build() noexcept;

  [[nodiscard]] size_t Size() const { return m_Entries.size(); }
  [[nodiscard]] uint32_t Set() const { return m_nSet; }

  // The walk: First() starts it and yields the entry with the lowest identifier; Next() yields the
  // entry after the one last yielded. Both give null when there is no such entry; Next() also gives
  // null when no walk is in progress (before First(), after the last entry, after Build()).
  [[nodiscard]] const halvo::params::ParamEntry* First();
  [[nodiscard]] const halvo::params::ParamEntry* Next();

  // The entry of identifier id, or null.
  [[nodiscard]] const halvo::params::ParamEntry* FindById(uint32_t id) const;
  // The entry whose name equals name with ASCII letters compared without regard to case, or null.
  // A linear search, meant for tools.
  [[nodiscard]] const halvo::params::ParamEntry* FindByName(std::u16string_view name) const;
  [[nodiscard]] const halvo::params::ParamEntry* FindByName(std::string_view name) const;

 private:
  using Entries = std::vector<halvo::params::ParamEntry>;  // ascending by identifier

  [[nodiscard]] const halvo::params::ParamEntry* AtWalk() const;

  uint32_t m_nSet;
  Entries m_Entries;
  size_t m_nWalk;  // the index of the entry last yielded; Size() when no walk is in progress
};
