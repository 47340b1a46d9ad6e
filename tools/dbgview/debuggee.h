#pragma once

// Runs a program as a debuggee and hands each debug string it emits to a sink.

#include <cstdint>
#include <functional>
#include <string>

namespace halvo::dbgview {

enum class DebuggeeStatus {
  Exited,       // the program ran and ended; exitCode is its exit code
  NotFound,     // the program file does not exist; error is the system error
  StartFailed,  // the program could not be started as a debuggee; error is the system error
  DebugFailed,  // waiting for debug events failed; the program was ended; error is the system error
};

struct DebuggeeResult {
  DebuggeeStatus status = DebuggeeStatus::StartFailed;
  uint32_t exitCode = 0;
  uint32_t error = 0;
};

// Receives one output line (UTF-8, ending in a line feed) per debug string.
using DebugLineSink = std::function<void(const std::string& line)>;

// Starts `commandLine` (program name first, found the way CreateProcessW finds it) as the only
// process debugged, with this process's standard handles, and returns when the program has ended.
// Every debug string it emits reaches `sink`, in order, as one line. Exceptions go to the program's
// own handlers as if no debugger were attached; only the loader's initial breakpoint is consumed.
[[nodiscard]] DebuggeeResult RunDebuggee(std::wstring commandLine, const DebugLineSink& sink);

}  // namespace halvo::dbgview
