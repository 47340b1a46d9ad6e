/*
 * Turns option text into numbers and range-checked pairs; the caller's output is assigned only
 * after both halves have parsed and passed their limits.
 */
#include "adspsim/model/option_values.h"

#include <charconv>

#include "adspsim/model/adspsim_model.h"

namespace adspsim {

bool ParseNumber(std::string_view text, uint32_t* value) {
  int base = 10;
  // A bare "0x" is too short for this branch: it is read as decimal, stops at the x and fails the
  // whole-text check below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), *value, base);
  // Text after the digits fails here, although from_chars has already stored the number: "12a"
  // returns false with 12 in *value.
  return result == std::errc() && end == text.data() + text.size();
}

bool ParseFailureOption(std::string_view text, uint32_t maxStatus, const FailureMessages& messages,
                        FailureOption* failure, std::string* error) {
  const std::size_t equals = text.find('=');
  FailureOption parsed;
  if (equals == std::string_view::npos || !ParseNumber(text.substr(0, equals), &parsed.command) ||
      !ParseNumber(text.substr(equals + 1), &parsed.status)) {
    *error = messages.form;
    return false;
  }
  if (parsed.command < ADSPSIM_FIRST_COMMAND ||
      parsed.command >= ADSPSIM_FIRST_COMMAND + ADSPSIM_COMMAND_COUNT) {
    *error = messages.command;
    return false;
  }
  if (parsed.status == 0 || parsed.status > maxStatus) {
    *error = messages.status;
    return false;
  }
  *failure = parsed;
  return true;
}

}  // namespace adspsim
