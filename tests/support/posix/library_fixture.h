// The fixture of the end-to-end tests: the library loaded once per program, and per test a private
// folder with the device root, the registry fixture and the debug output file the library writes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/posix/library_host.h"

namespace halvo::e2e {

class SessionFixture : public ::testing::Test {
 protected:
  static Library& Lib() { return halvo::testing::LoadedControlLibrary(); }

  void SetUp() override {
    ASSERT_TRUE(Lib().IsLoaded()) << LibraryPath();
    SetRegistry({"\"Debug\"=dword:00000007"});
  }

  void TearDown() override {
    for (HalvoFxHandle handle : m_Handles) static_cast<void>(Lib().Uninitialize(handle));
    m_Handles.clear();
    m_Simulator.reset();
  }

  // Replaces the General key's values; the library reads them at its next open of the key.
  void SetRegistry(const std::vector<std::string>& valueLines) {
    WriteRegistry(m_sRegistry, valueLines);
  }

  void StartSimulator(const std::vector<std::string>& options = {}) {
    m_Simulator.reset();
    m_Simulator = std::make_unique<Simulator>(m_sDeviceRoot, options);
    ASSERT_TRUE(m_Simulator->Started()) << m_Simulator->StartError();
  }
  Simulator& Sim() { return *m_Simulator; }

  // A handle closed at the end of the test unless the test closes it.
  HalvoFxHandle Open(const char* first = nullptr, uint32_t number = 0,
                     const char* third = nullptr) {
    HalvoFxHandle handle = Lib().Initialize(first, number, third);
    if (handle != nullptr) m_Handles.push_back(handle);
    return handle;
  }
  bool Close(HalvoFxHandle handle) {
    std::erase(m_Handles, handle);
    return Lib().Uninitialize(handle) == 1;
  }

  // The trace lines written since the test began (or since ClearTrace).
  std::vector<TraceLine> Trace() const { return ReadTraceLines(m_sTrace); }
  void ClearTrace() { std::filesystem::remove(m_sTrace); }

  // The SetParameter requests the simulator has logged, in order.
  std::vector<nlohmann::json> ParameterRequests() const {
    std::vector<nlohmann::json> requests;
    for (const nlohmann::json& r : m_Simulator->Log()) {
      if (r["command"] == 14) requests.push_back(r);
    }
    return requests;
  }

  TempDir m_Dir;
  const std::string m_sRegistry = m_Dir.File("halvo.reg");
  const std::string m_sDeviceRoot = m_Dir.File("device");
  const std::string m_sTrace = m_Dir.File("trace.log");
  ScopedEnvironment m_RegistryVariable{"HALVO_REGISTRY", m_sRegistry};
  ScopedEnvironment m_DeviceVariable{"HALVO_DEVICE_ROOT", m_sDeviceRoot};
  ScopedEnvironment m_TraceVariable{"HALVO_DEBUG_OUTPUT", m_sTrace};
  std::unique_ptr<Simulator> m_Simulator;
  std::vector<HalvoFxHandle> m_Handles;
};

}  // namespace halvo::e2e
