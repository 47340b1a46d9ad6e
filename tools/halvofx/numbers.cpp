/*
 * Parses whole command-line arguments with std::from_chars, which ignores the locale and skips no
 * leading spaces. An argument is refused unless parsing ends exactly at its last character.
 */
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace halvo::halvofx {

std::optional<uint32_t> ParseIdentifier(std::string_view text) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // "4294967296" fails by its error code, "2x" because parsing stops before the x.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::optional<double> ParseValue(std::string_view text) {
  // from_chars takes a leading minus but not a plus; a user writing "+3" means 3.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The finite check is needed because from_chars accepts "inf" and "nan" as valid doubles.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace halvo::halvofx
