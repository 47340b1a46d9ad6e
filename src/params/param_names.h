// The parameter vocabulary: the identifiers and names of the render, capture and reduced capture
// sets, as constants of the library. Every name is stored once as UTF-16 text (the form the rest
// of the library speaks) and once as ASCII (for tools working with narrow text); both are built
// at compile time from the family rules and single-entry lists in param_names.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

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

// A family of band parameters: names prefix + band number + separator + field name, for every
// band and field; the identifier of a band field is base + stride * (band - firstBand) + the
// field's offset.
struct Field {
  std::string_view name;
  uint32_t offset;  // added to the band's first identifier
};

struct Family {
  std::string_view prefix;
  uint32_t firstBand;
  uint32_t lastBand;
  uint32_t digits;  // the band number is written with at least this many digits
  std::string_view separator;
  std::span<const Field> fields;
  uint32_t base;
  uint32_t stride;
};

// Every name of one set in the table's own order (families first, then single entries); no
// identifier and no name occurs twice in a set. Empty for a selector other than the three above.
[[nodiscard]] std::span<const ParamName> NamesOfSet(uint32_t set);

// The positions in NamesOfSet(set) of its names in ascending order of the identifier (as unsigned
// numbers): indices rather than a sorted copy, so that the order costs two bytes per name.
[[nodiscard]] std::span<const uint16_t> IdOrderOfSet(uint32_t set);

// The band families the render and capture sets are spelled from, in table order (their names
// come first in NamesOfSet). Empty for the reduced capture set, whose names are picked from the
// capture set, and for any other selector.
[[nodiscard]] std::span<const Family> FamiliesOfSet(uint32_t set);

}  // namespace halvo::params
