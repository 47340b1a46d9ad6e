/*
 * Provides the table of system calls through which a trace line reaches an attached debugger.
 */
#include "os/debug_output.h"

#include <windows.h>

#include "os/fault_injection.h"

namespace halvo::os {
namespace {

void WriteLine(const char16_t* line) {
  if (FaultInjected(OsConcern::kDebugOutput)) {
    return;
  }
  // OutputDebugStringW can change the last error, which code around a traced call may still want
  // to read.
  const DWORD lastError = GetLastError();
  OutputDebugStringW(reinterpret_cast<const wchar_t*>(line));
  SetLastError(lastError);
}

constexpr DebugOutputCalls kSystemCalls = {WriteLine};

}  // namespace

const DebugOutputCalls& SystemDebugOutputCalls() {
  return kSystemCalls;
}

}  // namespace halvo::os
