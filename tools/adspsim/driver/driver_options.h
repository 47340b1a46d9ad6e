// The driver host's options on a command line, spelled as the Linux daemon's (options.h), so that
// a test or a user configures both hosts alike:
//   [--interfaces N] [--broken-first] [--disabled] [--fail COMMAND=ERROR]... [--delay-ms N]
//   [--pending]
#pragma once

#include <string>
#include <vector>

#include "adspsim/driver/adspsim_driver_protocol.h"

namespace adspsim {

// Parses the option words into *options (starting from the defaults). On failure returns false
// with a one-line reason. The result passes adspsim_driver_options_valid.
[[nodiscard]] bool ParseDriverOptions(const std::vector<std::string>& words,
                                      adspsim_driver_options* options, std::string* error);

// The options as the words that ParseDriverOptions reads back, defaults left out.
[[nodiscard]] std::vector<std::string> DriverOptionWords(const adspsim_driver_options& options);

// The usage lines of the options, each ending with a line end.
[[nodiscard]] const char* DriverOptionsUsage();

}  // namespace adspsim
