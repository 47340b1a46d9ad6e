// The daemon's command line:
//   adspsim --root DIR [--interfaces N] [--broken-first] [--disabled] [--fail COMMAND=ERROR]...
//           [--delay-ms N] [--stay-us N] [--log FILE] [--foreground]
//   adspsim --root DIR --dump
//   adspsim --root DIR --stop
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "adspsim/model/adspsim_protocol.h"

namespace adspsim {

inline constexpr uint32_t kMaxInterfaces = 16;
inline constexpr uint32_t kMaxDelayMs = 60000;
// How long the daemon looks for the next request without sleeping after it served one: longer
// than a client takes to send its next change (a wake-up of a halted virtual processor
// included), short enough that the processor time it costs a daemon that has gone idle is nil.
inline constexpr uint32_t kDefaultStayUs = 100;
inline constexpr uint32_t kMaxStayUs = 10000;

enum class Action { Serve, Dump, Stop, Help, Version };

struct Options {
  Action action = Action::Serve;
  std::string root;
  uint32_t interfaces = 1;
  bool brokenFirst = false;  // the first interface is an entry that cannot report a path
  bool disabled = false;     // modules 5 and 161 start disabled
  std::array<uint32_t, ADSPSIM_COMMAND_COUNT> failStatus{};  // per command 10..14
  uint32_t delayMs = 0;
  uint32_t stayUs = kDefaultStayUs;
  std::string logPath;
  bool foreground = false;
};

// Parses the arguments after the program name. On failure returns false with a one-line reason.
[[nodiscard]] bool ParseOptions(int argc, const char* const* argv, Options* options,
                                std::string* error);

// The usage text, ending with a line end.
[[nodiscard]] const char* UsageText();

}  // namespace adspsim
