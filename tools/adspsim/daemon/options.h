// The daemon's command line:
//   adspsim --root DIR [--interfaces N] [--broken-first] [--disabled] [--fail COMMAND=ERROR]...
//           [--delay-ms N] [--log FILE] [--foreground]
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

enum class Action { Serve, Dump, Stop, Help, Version };

struct Options {
  Action action = Action::Serve;
  std::string root;
  uint32_t interfaces = 1;
  bool brokenFirst = false;  // the first interface is an entry that cannot report a path
  bool disabled = false;     // modules 5 and 161 start disabled
  std::array<uint32_t, ADSPSIM_COMMAND_COUNT> failStatus{};  // per command 10..14
  uint32_t delayMs = 0;
  std::string logPath;
  bool foreground = false;
};

// Parses the arguments after the program name. On failure returns false with a one-line reason.
[[nodiscard]] bool ParseOptions(int argc, const char* const* argv, Options* options,
                                std::string* error);

// The usage text, ending with a line end.
[[nodiscard]] const char* UsageText();

}  // namespace adspsim
