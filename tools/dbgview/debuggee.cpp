#include "debuggee.h"

#include <windows.h>

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "debug_string.h"
#include "unique_handle.h"

namespace halvo::dbgview {
namespace {

// The breakpoint a 32-bit program's loader raises under WOW64, besides the native one.
constexpr DWORD kWow64Breakpoint = 0x4000001F;

using WaitForDebugEventFunction = BOOL(WINAPI*)(LPDEBUG_EVENT, DWORD);

// WaitForDebugEventEx (Windows 10 and later) hands OutputDebugStringW text over in UTF-16;
// WaitForDebugEvent converts it to the ANSI code page first. Looked up at run time because Wine 8
// lacks the Ex form, and it would not even help there: Wine 8's OutputDebugStringW converts its
// text to the ANSI code page itself, so only fUnicode = 0 events arrive under Wine.
WaitForDebugEventFunction DebugEventWaiter() {
  if (const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll")) {
    if (const FARPROC found = GetProcAddress(kernel32, "WaitForDebugEventEx")) {
      // Through void (*)(): the one function pointer type GCC lets any other convert from.
      return reinterpret_cast<WaitForDebugEventFunction>(reinterpret_cast<void (*)()>(found));
    }
  }
  return &WaitForDebugEvent;
}

struct InitialBreakpoints {
  bool nativeSeen = false;
  bool wow64Seen = false;
};

// The child writes where this process writes. Std handles are inherited only when inheritable.
void ShareStandardHandles(STARTUPINFOW& startup) {
  startup.dwFlags |= STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
}

// The image file handles of process and DLL events belong to the debugger.
void CloseEventFile(HANDLE file) {
  const UniqueHandle owned(file);
}

DebuggeeStatus StartFailureStatus(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
             ? DebuggeeStatus::NotFound
             : DebuggeeStatus::StartFailed;
}

// The event's length counts characters including the terminating zero; a string the debuggee's
// memory no longer holds is passed over.
std::optional<std::string> ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  const bool utf16 = info.fUnicode != 0;
  const size_t unitBytes = utf16 ? sizeof(wchar_t) : sizeof(char);
  std::vector<std::byte> bytes(size_t{info.nDebugStringLength} * unitBytes);
  SIZE_T bytesRead = 0;
  if (!bytes.empty() &&
      !ReadProcessMemory(process, info.lpDebugStringData, bytes.data(), bytes.size(), &bytesRead)) {
    if (bytesRead == 0) {
      return std::nullopt;
    }
    bytes.resize(bytesRead);
  }
  return DebugStringToUtf8(bytes, utf16 ? DebugStringEncoding::Utf16 : DebugStringEncoding::Ansi);
}

// First-chance exceptions go back to the program unhandled, so that its own handlers run as they
// would without a debugger; the loader's initial breakpoints exist only for the debugger.
DWORD ExceptionContinueStatus(const EXCEPTION_DEBUG_INFO& info, InitialBreakpoints& breakpoints) {
  const DWORD code = info.ExceptionRecord.ExceptionCode;
  if (code == EXCEPTION_BREAKPOINT && !breakpoints.nativeSeen) {
    breakpoints.nativeSeen = true;
    return DBG_CONTINUE;
  }
  if (code == kWow64Breakpoint && !breakpoints.wow64Seen) {
    breakpoints.wow64Seen = true;
    return DBG_CONTINUE;
  }
  return DBG_EXCEPTION_NOT_HANDLED;
}

DebuggeeResult DebugUntilExit(HANDLE process, const DebugLineSink& sink) {
  const WaitForDebugEventFunction waitForDebugEvent = DebugEventWaiter();
  InitialBreakpoints breakpoints;
  for (;;) {
    DEBUG_EVENT event{};
    if (!waitForDebugEvent(&event, INFINITE)) {
      const DWORD error = GetLastError();
      TerminateProcess(process, error);
      return {DebuggeeStatus::DebugFailed, 0, error};
    }
    DWORD continueStatus = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      case CREATE_PROCESS_DEBUG_EVENT:
        CloseEventFile(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        CloseEventFile(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT:
        if (std::optional<std::string> text = ReadDebugString(process, event.u.DebugString)) {
          sink(AsOutputLine(std::move(*text)));
        }
        break;
      case EXCEPTION_DEBUG_EVENT:
        continueStatus = ExceptionContinueStatus(event.u.Exception, breakpoints);
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
        return {DebuggeeStatus::Exited, event.u.ExitProcess.dwExitCode, 0};
      default:
        break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
  }
}

}  // namespace

DebuggeeResult RunDebuggee(std::wstring commandLine, const DebugLineSink& sink) {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  ShareStandardHandles(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS,
                      nullptr, nullptr, &startup, &started)) {
    const DWORD error = GetLastError();
    return {StartFailureStatus(error), 0, error};
  }
  const UniqueHandle process(started.hProcess);
  const UniqueHandle thread(started.hThread);
  return DebugUntilExit(process.Get(), sink);
}

}  // namespace halvo::dbgview
