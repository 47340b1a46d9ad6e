// The library's trace lines, split into their parts: "{ZevoIntelHaswell} Unit.cpp(42) [4]: trace
// Text", as the debugger output (support/debug_capture.h, a debug output file, a debug-output
// viewer) carries them, without their line feeds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::testing {

struct TraceLine {
  std::string source;  // the unit's file name
  int32_t level = -1;  // -1: not a trace line; `message` holds the whole line
  std::string message;

  [[nodiscard]] bool IsTrace() const { return level >= 0; }
  bool operator==(const TraceLine&) const = default;
};
void PrintTo(const TraceLine& line, std::ostream* os);

[[nodiscard]] TraceLine ParseTraceLine(std::string_view text);
[[nodiscard]] std::vector<TraceLine> ParseTraceLines(const std::vector<std::string>& lines);
// The lines of a debug output file, parsed; none when it does not exist.
[[nodiscard]] std::vector<TraceLine> ReadTraceLines(const std::filesystem::path& file);
// The messages of the trace lines from one unit, in order.
[[nodiscard]] std::vector<std::string> MessagesOf(const std::vector<TraceLine>& lines,
                                                  std::string_view source);

}  // namespace halvo::testing
