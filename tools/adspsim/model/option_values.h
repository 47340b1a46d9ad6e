#pragma once
// The option values both hosts of the simulated DSP read: numbers and "--fail C=E" pairs. Each host
// keeps its own messages and its own limit on the error.

#include <cstdint>
#include <string>
#include <string_view>

namespace adspsim {

// Decimal, or hexadecimal after 0x; the whole text, nothing else.
[[nodiscard]] bool ParseNumber(std::string_view text, uint32_t* value);

// What a "--fail" value names: command C completes with system error E.
struct FailureOption {
  uint32_t command = 0;
  uint32_t status = 0;
};

// The host's words for each way a "--fail" value can be wrong.
struct FailureMessages {
  const char* form;     // not COMMAND=ERROR with two numbers
  const char* command;  // not a command code (10 .. 14)
  const char* status;   // 0 (success) or above the host's limit
};

// Reads "C=E" with C a command code and E from 1 to maxStatus; else sets *error to the message.
[[nodiscard]] bool ParseFailureOption(std::string_view text, uint32_t maxStatus,
                                      const FailureMessages& messages, FailureOption* failure,
                                      std::string* error);

}  // namespace adspsim
