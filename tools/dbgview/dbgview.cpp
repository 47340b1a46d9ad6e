// dbgview PROGRAM [ARGS...]: runs PROGRAM as a debuggee and prints each line it hands to the
// debugger (OutputDebugString) on standard output, in UTF-8, one line per debug string. The
// program's own standard streams are this tool's. Exits with the program's exit code; when the
// program cannot be run at all, with the codes below and a message on standard error.

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "command_line.h"
#include "debuggee.h"

namespace {

using halvo::dbgview::DebuggeeResult;
using halvo::dbgview::DebuggeeStatus;

// The codes of env(1) and the shells for "could not run the command", so that callers can tell
// them from the usual small exit codes of a program.
constexpr int kOwnFailureExitCode = 125;
constexpr int kStartFailedExitCode = 126;
constexpr int kNotFoundExitCode = 127;

constexpr std::string_view kUsage =
    "usage: dbgview PROGRAM [ARGS...]\n"
    "       dbgview --version\n"
    "Runs PROGRAM and prints each debug string it emits as one UTF-8 line on standard output.\n"
    "Exits with PROGRAM's exit code; 126 when PROGRAM cannot be started, 127 when it is not\n"
    "found, 125 on bad usage or when dbgview itself fails.\n";

// WriteFile may take a pipe's bytes in several parts.
void WriteAll(DWORD stream, std::string_view bytes) {
  const HANDLE handle = GetStdHandle(stream);
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1U << 20));
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) {
      return;
    }
    bytes.remove_prefix(written);
  }
}

std::string ToUtf8(std::wstring_view text) {
  const int length = static_cast<int>(text.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::string SystemMessage(DWORD error) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(message, length) : std::wstring();
  LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return ToUtf8(text) + " (error " + std::to_string(error) + ")";
}

int ReportFailure(const DebuggeeResult& result, std::wstring_view commandLine) {
  const char* what =
      result.status == DebuggeeStatus::DebugFailed ? "lost the debuggee" : "cannot start";
  WriteAll(STD_ERROR_HANDLE, std::string("dbgview: ") + what + " " + ToUtf8(commandLine) + ": " +
                                 SystemMessage(result.error) + "\n");
  switch (result.status) {
    case DebuggeeStatus::NotFound:
      return kNotFoundExitCode;
    case DebuggeeStatus::DebugFailed:
      return kOwnFailureExitCode;
    default:
      return kStartFailedExitCode;
  }
}

}  // namespace

int main() {
  const std::wstring_view arguments = halvo::dbgview::ArgumentsAfterProgramName(GetCommandLineW());
  if (arguments.empty()) {
    WriteAll(STD_ERROR_HANDLE, kUsage);
    return kOwnFailureExitCode;
  }
  if (arguments == L"--version") {
    WriteAll(STD_OUTPUT_HANDLE, "dbgview " HALVO_VERSION "\n");
    return 0;
  }
  // A console decodes the UTF-8 lines only when told to; pipes and files take the bytes as they
  // are.
  DWORD consoleMode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &consoleMode)) {
    SetConsoleOutputCP(CP_UTF8);
  }
  const DebuggeeResult result = halvo::dbgview::RunDebuggee(
      std::wstring(arguments), [](const std::string& line) { WriteAll(STD_OUTPUT_HANDLE, line); });
  if (result.status != DebuggeeStatus::Exited) {
    return ReportFailure(result, arguments);
  }
  return static_cast<int>(result.exitCode);
}
