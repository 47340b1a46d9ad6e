// What the Windows device tests share under Wine: the simulated DSP driver (adspsim.sys, installed
// in the test prefix) configured and read through its control device, the product's registry
// values, the debugger output of this process, and the library loaded by file name as a host
// loads it. Windows only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvasonicIntelHaswell.h"
#include "adspsim/driver/driver_client.h"
#include "adspsim/driver/journal_reader.h"
#include "os/dynamic_library.h"
#include "support/control_library.h"
#include "support/trace_lines.h"

namespace halvo::wine_device {

// The driver of the test prefix. Each test restarts it with the options it needs (the words of the
// Linux daemon's command line), so every test meets a fresh module on the one booted prefix.
class Driver {
 public:
  // Fails the test when the control device does not open (the prefix was booted without it).
  Driver();

  // A fresh module and journal with these options; fails the test when the driver refuses them.
  void Restart(const std::vector<std::string>& words = {});
  // Publishes the first `count` interfaces (the first of them broken) and removes the others.
  void SetInterfaces(uint32_t count, bool brokenFirst = false);

  // The requests the module received since the restart, or since the last NewRequests().
  std::vector<adspsim::JournalEntry> Requests();
  std::vector<adspsim::JournalEntry> NewRequests();
  // The requests of one command among Requests().
  std::vector<adspsim::JournalEntry> RequestsOf(int32_t command);

  // The state dump, parsed (an empty state after a failure, which fails the test).
  adspsim::SimulatorState State();
  adspsim::ModuleState Module(uint32_t id);

  adspsim::DriverControl& Control() { return m_Control; }

 private:
  std::vector<adspsim::JournalEntry> ReadFrom(uint32_t firstSequence);

  adspsim::DriverControl m_Control;
  uint32_t m_nNextUnseen = 1;
};

// The product's registry key tree (HKEY_LOCAL_MACHINE\SOFTWARE\Halvo Audio), deleted when the
// object is made and again when it goes, with values of the General key set in between.
class ProductRegistry {
 public:
  ProductRegistry();
  ~ProductRegistry();
  ProductRegistry(const ProductRegistry&) = delete;
  ProductRegistry& operator=(const ProductRegistry&) = delete;

  void SetDword(const wchar_t* name, uint32_t value);
  // A value of any registry type, as raw bytes.
  void SetValue(const wchar_t* name, uint32_t type, const std::vector<uint8_t>& bytes);
  // Removes every value of the General key.
  void Clear();
};

// Collects the lines this process writes to the debugger output (OutputDebugString), as a
// debug-output viewer does: it serves the system's shared debug buffer (DBWIN_BUFFER) while it
// lives. One monitor per Wine prefix at a time.
class DebugMonitor {
 public:
  DebugMonitor();
  ~DebugMonitor();
  DebugMonitor(const DebugMonitor&) = delete;
  DebugMonitor& operator=(const DebugMonitor&) = delete;

  [[nodiscard]] bool IsListening() const;
  [[nodiscard]] const std::string& StartError() const;
  // Every line written since construction or Clear(), in order, without line ends; every line
  // written before the call is in it.
  std::vector<std::string> Lines();
  void Clear();

 private:
  struct State;
  std::unique_ptr<State> m_pState;
};

using halvo::testing::MessagesOf;
using halvo::testing::ParseTraceLines;
using halvo::testing::TraceLine;

using Library = halvo::testing::ControlLibrary;

// The folder of the running test program, with its trailing backslash.
std::string ProgramFolder();

// The binary coefficient block the engine makes for `id` after `changes`, from a fresh engine
// state at 48000 Hz (empty when it makes none).
std::vector<uint8_t> EngineBlock(const std::vector<std::pair<uint32_t, double>>& changes,
                                 uint32_t id);
// The 64017-byte SetParameter record the session sends for a block.
std::vector<uint8_t> ParameterRecord(const std::vector<uint8_t>& block);
// The payload words of a block.
std::vector<int32_t> BlockWords(const std::vector<uint8_t>& block);

}  // namespace halvo::wine_device
