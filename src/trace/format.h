// The trace log's own printf-style formatter for UTF-16 text: bounded, allocation-free, lock-free
// and independent of the C runtime's locale, so that both targets print the same text.
//
// Conversions (exactly those the library's trace formats use, without flags, width or precision):
//   %s  const char16_t*   a null pointer prints "(null)"
//   %d  int32_t           signed decimal
//   %u  uint32_t          unsigned decimal
//   %x  uint32_t          lower-case hexadecimal
//   %g  double            C99 "%g": six significant digits, "1e+20", "-0", "nan", "-inf"
//   %%                    one percent sign
// Any other directive, and a lone '%' at the end of the format, is copied as it stands and takes
// no argument.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace halvo::trace {

// Room for a double printed with "%g" (the value text of a trace line), terminator included.
inline constexpr size_t kDoubleTextUnits = 256;

// Formats into buffer (capacity units, terminating NUL included) and returns the number of units
// written before the NUL. Output that does not fit is cut at capacity - 1 units; a cut never leaves
// the first half of a surrogate pair at the end. A capacity of 0 writes nothing; a null format
// gives the empty text.
size_t FormatTextV(char16_t* buffer, size_t capacity, const char16_t* format, va_list args);
size_t FormatText(char16_t* buffer, size_t capacity, const char16_t* format, ...);

}  // namespace halvo::trace
