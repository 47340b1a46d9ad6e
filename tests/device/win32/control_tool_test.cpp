// adspsimctl's texts under Wine: the dump and the journal end their lines with LF alone, as the
// Linux daemon's --dump and --log do, so that one reader takes either.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/win32/raw_device.h"
#include "support/win32/wine_device.h"

namespace {

// Runs adspsimctl (beside this program) with `arguments`; its standard output and exit code.
struct ToolRun {
  std::string output;
  DWORD exitCode = ~DWORD{0};
};

struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
};

ToolRun RunControlTool(const std::string& arguments) {
  ToolRun run;
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) return run;
  HandleCloser reader{readEnd};
  HandleCloser writer{writeEnd};
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::string commandLine =
      "\"" + halvo::wine_device::ProgramFolder() + "adspsimctl.exe\" " + arguments;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    return run;
  HandleCloser processHandle{process.hProcess};
  HandleCloser threadHandle{process.hThread};
  CloseHandle(writeEnd);
  writer.handle = nullptr;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
    run.output.append(chunk, got);
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  return run;
}

TEST(ControlTool, DumpAndJournalEndTheirLinesWithLineFeedsAlone) {
  halvo::wine_device::Driver driver;
  driver.Restart();
  // Two requests for the journal to show.
  const std::vector<std::wstring> paths = halvo::wine_device::InterfacePaths();
  ASSERT_FALSE(paths.empty());
  halvo::wine_device::RawDevice device(paths.front());
  ASSERT_TRUE(device.IsOpen());
  std::vector<uint8_t> reply(6);
  EXPECT_EQ(device.Query(12, &reply).error, 0u);
  EXPECT_EQ(device.Query(12, &reply).error, 0u);
  for (const char* command : {"dump", "journal"}) {
    SCOPED_TRACE(command);
    const ToolRun run = RunControlTool(command);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.output.find('\r'), std::string::npos);
    ASSERT_FALSE(run.output.empty());
    EXPECT_EQ(run.output.back(), '\n');
  }
}

}  // namespace
