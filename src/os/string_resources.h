#pragma once

// Strings of a module's string table, looked up by identifier.
//
// Windows: the string-table block that holds `id` is resource (id / 16) + 1 of type RT_STRING,
// looked for with the neutral language; it is a run of 16 entries, each a 16-bit length followed
// by that many UTF-16 units. The string exists when the walk to entry (id mod 16) stays inside the
// block's size and that entry's length is not 0; it is then loaded with LoadStringW (the block of
// the default language). POSIX: modules carry no string tables, so every identifier gives the
// empty text.
//
// The text is copied into out, cut to capacity - 1 units if need be, and always terminated when
// capacity > 0. The result is its length in units; 0 (the empty text) when the module, the block
// or the entry is missing, and for identifiers above 0xFFFF.
//
// Threading: may be called from any thread.

#include <cstddef>
#include <cstdint>

#include "os/dynamic_library.h"

namespace halvo::os {

inline constexpr uint32_t kMaxStringResourceId = 0xFFFF;

size_t LoadStringResource(ModuleHandle module, uint32_t id, char16_t* out, size_t capacity);

}  // namespace halvo::os
