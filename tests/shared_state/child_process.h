// Helper processes for the shared-state tests: the test program starts itself again to run one
// of its DISABLED_ test cases (which an ordinary run skips) as another client of the section.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvo::testing {

using Environment = std::vector<std::pair<std::string, std::string>>;

class ChildProcess {
 public:
  ChildProcess() = default;
  // Kills the process if it still runs and waits for it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) = delete;

  // Starts this program with "--gtest_filter=<test> --gtest_also_run_disabled_tests" and the
  // variables of `environment` added to its own. false when it cannot be started.
  [[nodiscard]] bool Start(const std::string& test, const Environment& environment);

  // Waits at most `limit` for the process to end: its exit code (128 + signal when a signal ended
  // it), or nothing when it still runs (it is then killed, so that no test hangs).
  [[nodiscard]] std::optional<int> Wait(std::chrono::milliseconds limit);

  // Ends the process at once, as kill -9 does (TerminateProcess on Windows), and reaps it.
  void Kill();

 private:
  intptr_t m_Process = -1;  // POSIX: the pid; Windows: the process handle
};

// The value of an environment variable, or the empty text.
[[nodiscard]] std::string EnvironmentValue(const char* name);

}  // namespace halvo::testing
