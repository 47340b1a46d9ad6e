#include "os/stop_request.h"

#include <windows.h>

namespace halvo::os {
namespace {

// The handler runs on a thread of its own; these pass what it saw to the waiting thread.
HANDLE g_stopEvent = nullptr;
volatile LONG g_stopKind = -1;

BOOL WINAPI OnConsoleControl(DWORD kind) {
  if (kind != CTRL_C_EVENT && kind != CTRL_BREAK_EVENT && kind != CTRL_CLOSE_EVENT) return FALSE;
  InterlockedExchange(&g_stopKind, static_cast<LONG>(kind));
  SetEvent(g_stopEvent);
  // The process must not end before the waiting thread has cleaned up: a closing console ends it
  // when the handler returns, so give the waiter a moment.
  if (kind == CTRL_CLOSE_EVENT) Sleep(2000);
  return TRUE;
}

}  // namespace

const char* WaitForStopRequest() {
  if (g_stopEvent == nullptr) g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_stopEvent == nullptr || !SetConsoleCtrlHandler(OnConsoleControl, TRUE)) return nullptr;
  const DWORD waited = WaitForSingleObject(g_stopEvent, INFINITE);
  SetConsoleCtrlHandler(OnConsoleControl, FALSE);
  if (waited != WAIT_OBJECT_0) return nullptr;
  switch (g_stopKind) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    default:
      return "console closed";
  }
}

}  // namespace halvo::os
