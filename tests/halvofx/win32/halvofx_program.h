// halvofx.exe as the Windows tests run it: from the folder of the test program (every program of
// the Windows build lands in one), its streams kept in files.
#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace halvo::e2e {

struct HalvofxRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::filesystem::path BinFolder() {
  return std::filesystem::path(::testing::internal::GetArgvs().front()).parent_path();
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  // The console's line ends, as a Unix reader sees them.
  std::string lf;
  for (char c : s) {
    if (c != '\r') lf += c;
  }
  return lf;
}

// A file the child writes a standard stream into; closed with the object.
class StreamFile {
 public:
  explicit StreamFile(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    m_Handle = ::CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  ~StreamFile() {
    if (m_Handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_Handle);
  }
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;
  [[nodiscard]] HANDLE Get() const { return m_Handle; }

 private:
  HANDLE m_Handle = INVALID_HANDLE_VALUE;
};

// Runs halvofx.exe with the arguments (already quoted where needed), its standard output and error
// in files of `folder`; started directly, without the command processor and its quoting rules.
inline HalvofxRun RunHalvofx(const std::string& arguments, const std::filesystem::path& folder) {
  static int runs = 0;
  ++runs;
  const std::filesystem::path outPath = folder / ("out" + std::to_string(runs) + ".txt");
  const std::filesystem::path errPath = folder / ("err" + std::to_string(runs) + ".txt");
  HalvofxRun run;
  {
    const StreamFile out(outPath);
    const StreamFile err(errPath);
    const std::wstring program = (BinFolder() / "halvofx.exe").wstring();
    std::wstring commandLine =
        L"\"" + program + L"\" " + std::wstring(arguments.begin(), arguments.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.Get();
    startup.hStdError = err.Get();
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          nullptr, &startup, &process)) {
      run.err = "cannot start halvofx.exe";
      return run;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    run.exitCode = static_cast<int>(exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

}  // namespace halvo::e2e
