#include "os/debug_output.h"

#include <windows.h>

namespace halvo::os {
namespace {

void WriteLine(const char16_t* line) {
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
