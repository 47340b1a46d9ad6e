/*
 * Runs this same executable again as a child process for one named test, then waits for it or
 * kills it. The process handle is kept as an integer in which -1 means no child: Start fills it,
 * while Wait and Kill close the handle and put -1 back, after which Start can be called again.
 */
#include <windows.h>

#include <string>

#include "shared_state/child_process.h"

namespace halvo::testing {
namespace {

std::wstring Wide(const std::string& text) {
  return std::wstring(text.begin(), text.end());  // the tests pass ASCII only
}

std::wstring OwnExecutable() {
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut short, so it counts as a failure just as 0 does.
  return length > 0 && length < MAX_PATH ? std::wstring(path, length) : std::wstring();
}

HANDLE AsHandle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

}  // namespace

ChildProcess::~ChildProcess() {
  Kill();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : m_Process(other.m_Process) {
  // Otherwise the destructor of the moved-from object would kill the child that now belongs to
  // this one.
  other.m_Process = -1;
}

bool ChildProcess::Start(const std::string& test, const Environment& environment) {
  const std::wstring executable = OwnExecutable();
  if (m_Process != -1 || executable.empty()) {
    return false;
  }
  std::wstring commandLine = L"\"" + executable + L"\" --gtest_filter=" + Wide(test) +
                             L" --gtest_also_run_disabled_tests --gtest_brief=1";
  // The child inherits this process's environment; the variables are set for the start only.
  for (const auto& [name, value] : environment) {
    ::SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr,
                                        FALSE, 0, nullptr, nullptr, &startup, &process);
  // Done before the result is looked at, so that a failed start leaves none of the variables set
  // either.
  for (const auto& [name, value] : environment) {
    ::SetEnvironmentVariableW(Wide(name).c_str(), nullptr);
  }
  if (!started) {
    return false;
  }
  ::CloseHandle(process.hThread);
  m_Process = reinterpret_cast<intptr_t>(process.hProcess);
  return true;
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (m_Process == -1) {
    return std::nullopt;
  }
  // A limit of 120 s arrives here as 120000 ms; a child still running then is killed and yields no
  // exit code.
  if (::WaitForSingleObject(AsHandle(m_Process), static_cast<DWORD>(limit.count())) !=
      WAIT_OBJECT_0) {
    Kill();
    return std::nullopt;
  }
  DWORD exitCode = 0;
  const BOOL known = ::GetExitCodeProcess(AsHandle(m_Process), &exitCode);
  ::CloseHandle(AsHandle(m_Process));
  m_Process = -1;
  return known ? std::optional<int>(static_cast<int>(exitCode)) : std::nullopt;
}

// Termination is only requested by TerminateProcess, so the wait is what ensures that the child
// has ended on return; tests that next expect its section or lock to be gone depend on that.
void ChildProcess::Kill() {
  if (m_Process == -1) {
    return;
  }
  ::TerminateProcess(AsHandle(m_Process), 137);
  ::WaitForSingleObject(AsHandle(m_Process), INFINITE);
  ::CloseHandle(AsHandle(m_Process));
  m_Process = -1;
}

}  // namespace halvo::testing
