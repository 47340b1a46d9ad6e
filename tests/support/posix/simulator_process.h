// A private adspsim daemon for a test: started in the foreground on a fresh temporary root,
// stopped and its root removed at the end. POSIX only.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "adspsim/model/dump_reader.h"
#include "support/scoped_variable.h"
#include "support/temp_directory.h"

namespace adspsim::testing {

class SimulatorProcess {
 public:
  // Starts `adspsim --root <fresh root> --foreground <arguments>` and returns once it serves
  // (Running() is false when it did not start; StartError() says why). Throws
  // std::runtime_error when no root can be made, as TempDirectory does.
  explicit SimulatorProcess(const std::vector<std::string>& arguments = {});
  SimulatorProcess(const SimulatorProcess&) = delete;
  SimulatorProcess& operator=(const SimulatorProcess&) = delete;
  ~SimulatorProcess();  // stops the daemon if it still runs, removes the root

  [[nodiscard]] bool Running() const { return m_nPid > 0; }
  [[nodiscard]] const std::string& StartError() const { return m_sStartError; }
  [[nodiscard]] const std::string& Root() const { return m_sRoot; }
  [[nodiscard]] std::string InterfaceFolder() const;
  [[nodiscard]] pid_t Pid() const { return m_nPid; }

  // `adspsim --root ROOT --dump`: the text, or nullopt when it failed.
  [[nodiscard]] std::optional<std::string> DumpText() const;
  [[nodiscard]] std::optional<SimulatorState> State() const;
  // `adspsim --root ROOT --stop`, then waits for the daemon to end. The exit status of --stop.
  int Stop();
  // SIGKILL: the daemon dies at once and leaves its files behind.
  void Kill();

  // Runs the adspsim program with `arguments`; its exit status and standard output.
  static int RunProgram(const std::vector<std::string>& arguments, std::string* output);

 private:
  void Reap();

  const halvo::testing::TempDirectory m_Root{"adspsim-test"};
  const std::string m_sRoot = m_Root.Path().string();
  std::string m_sStartError;
  pid_t m_nPid = -1;
  int m_nOutput = -1;
};

// Points the device channel's POSIX body at a root while it lives.
class ScopedDeviceRoot {
 public:
  explicit ScopedDeviceRoot(const std::string& root);
  ScopedDeviceRoot(const ScopedDeviceRoot&) = delete;
  ScopedDeviceRoot& operator=(const ScopedDeviceRoot&) = delete;

 private:
  halvo::testing::ScopedVariable m_Variable;
};

}  // namespace adspsim::testing
