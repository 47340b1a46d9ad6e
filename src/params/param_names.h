// The parameter vocabulary: the identifiers and names of the render, capture and reduced capture
// sets, as constants of the library. Every name is stored once as UTF-16 text (the form the rest
// of the library speaks) and once as ASCII (for tools working with narrow text); both are built
// at compile time from the family rules and single-entry lists in param_names.cpp.
#pragma once

#include <cstdint>
#include <span>

namespace halvo::params {

// Set selectors.
inline constexpr uint32_t kRenderSet = 0;
inline constexpr uint32_t kCaptureSet = 1;
inline constexpr uint32_t kReducedCaptureSet = 2;

struct ParamName {
  uint32_t id;
  const char16_t* name;    // NUL-terminated, upper case, constant for the life of the library
  const char* narrowName;  // the same name in ASCII
};

// Every name of one set in the table's own order (families first, then single entries); no
// identifier and no name occurs twice in a set. Empty for a selector other than the three above.
[[nodiscard]] std::span<const ParamName> NamesOfSet(uint32_t set);

// The positions in NamesOfSet(set) of its names in ascending order of the identifier (as unsigned
// numbers): indices rather than a sorted copy, so that the order costs two bytes per name.
[[nodiscard]] std::span<const uint16_t> IdOrderOfSet(uint32_t set);

}  // namespace halvo::params
