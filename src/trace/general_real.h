#pragma once

// A double in the C locale's "%.6g" form, exactly as C99's printf prints it: correctly rounded
// from the double's exact value (halfway cases to even), trailing zeros dropped, an exponent of at
// least two digits, "inf", "nan" with their signs. Bounded, allocation-free, the same text on
// every target; small beside the C++ runtime's floating-point conversions (whose tables are most
// of a library that prints one kind of real).

#include <cstddef>

namespace halvo::trace {

// Longest text: "-1.23457e-308" is 13 characters.
inline constexpr size_t kGeneralRealChars = 16;

// Writes the text (no terminator) at out and returns its end.
char* WriteGeneralReal(char* out, double value);

}  // namespace halvo::trace
