// What the end-to-end tests share: a private folder per test, programs run to completion, the
// simulated DSP driver of a test, registry fixtures, the trace lines the library wrote, and the
// library itself loaded by file name as a host loads it.
//
// POSIX only: these tests run the Linux daemon of the simulated driver.
#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OrvasonicIntelHaswell.h"
#include "support/control_library.h"
#include "support/scoped_variable.h"
#include "support/temp_directory.h"
#include "support/trace_lines.h"

namespace halvo::e2e {

// Paths of the built programs, from the build.
std::string AdspsimPath();
std::string LibraryPath();
std::string HalvofxPath();

// A fresh private folder, removed with everything in it at destruction; its files are named as
// the programs take them on their command lines and in their environment.
class TempDir : public halvo::testing::TempDirectory {
 public:
  TempDir() : TempDirectory("halvo-e2e") {}
  [[nodiscard]] std::string File(const std::string& name) const { return (Path() / name).string(); }
};

struct ProgramResult {
  int exitCode = -1;  // -1 when the program could not be run or was killed by a signal
  std::string out;
  std::string err;
};

// Runs args[0] with args (no shell) and the extra environment, waits for it, and collects its
// standard output and error.
ProgramResult RunProgram(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& environment = {});

using ScopedEnvironment = halvo::testing::ScopedVariable;

// A registry fixture holding the product's General key with the given value lines, e.g.
// "\"Debug\"=dword:00000007".
void WriteRegistry(const std::string& path, const std::vector<std::string>& valueLines);

using halvo::testing::MessagesOf;
using halvo::testing::ReadTraceLines;
using halvo::testing::TraceLine;

// The simulated driver serving one private device root for the life of the object.
class Simulator {
 public:
  // Starts `adspsim --root ROOT --log ROOT.log OPTIONS...`; Started() says whether it runs.
  Simulator(const std::string& root, const std::vector<std::string>& options);
  ~Simulator();  // stops it unless it was killed
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  [[nodiscard]] bool Started() const { return m_bStarted; }
  [[nodiscard]] const std::string& StartError() const { return m_sStartError; }
  // The daemon's state as `adspsim --dump` prints it (null JSON when the dump failed).
  [[nodiscard]] nlohmann::json Dump() const;
  // The dump's entry of one module (null JSON when absent).
  [[nodiscard]] nlohmann::json Module(uint32_t id) const;
  // Every request logged so far, in order.
  [[nodiscard]] std::vector<nlohmann::json> Log() const;
  // Ends the daemon at once with SIGKILL and waits until it is gone.
  void Kill();

 private:
  std::string m_sRoot;
  std::string m_sLog;
  bool m_bStarted = false;
  std::string m_sStartError;
};

// Decodes lower-case hexadecimal as the simulator's log writes it.
std::vector<uint8_t> FromHex(const std::string& hex);

using Library = halvo::testing::ControlLibrary;

}  // namespace halvo::e2e
