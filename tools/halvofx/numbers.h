// Numbers as halvofx reads them from its command line: the whole argument must be the number.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace halvo::halvofx {

// Decimal digits only, no sign, within 32 bits: "2", "4294967295".
[[nodiscard]] std::optional<uint32_t> ParseIdentifier(std::string_view text);

// A finite decimal number in the C locale, optional sign and exponent: "-3.5", "+12", "1e3".
// Infinities and NaN are refused: no parameter takes them.
[[nodiscard]] std::optional<double> ParseValue(std::string_view text);

}  // namespace halvo::halvofx
