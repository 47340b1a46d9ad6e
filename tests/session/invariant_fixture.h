// The fixture of the invariant tests: the control library as a host loads it, over a fresh
// simulated DSP of either host, with tracing off (thousands of changes), and the render parameters
// for which the engine makes a block.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/state_blocks.h"
#include "os/shared_memory.h"
#include "support/control_library.h"
#include "support/engine_blocks.h"
#include "support/registry_fixture.h"
#include "support/simulated_dsp.h"

namespace halvo::session {

class InvariantTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kModule = 5;

  void SetUp() override;
  void TearDown() override;

  // A fresh DSP with these options (the one SetUp starts has none).
  void StartDsp(const std::vector<std::string>& options) { dsp.Start(options); }
  // A handle closed at the end of the test.
  HalvoFxHandle Open();
  int32_t SetParameter(HalvoFxHandle handle, uint32_t id, double value);
  // The engine state in the session's shared section (open it first with OpenSection).
  void OpenSection();
  [[nodiscard]] const orvasonic::EngineSection& SharedEngine() const;
  // The blocks the DSP's module holds, by identifier.
  std::map<uint32_t, testing::Words> HeldBlocks();
  // Among the candidates, those whose change touches no other block's words, so that the last
  // block of each carries the final state.
  std::vector<uint32_t> IsolatedCandidates() const;

  testing::ScopedRegistryFixture registry{testing::GeneralKeyRegText("")};
  testing::SimulatedDsp dsp;
  std::vector<uint32_t> m_Candidates;

 private:
  os::SharedMemory m_Section;
  std::vector<HalvoFxHandle> m_Handles;
};

}  // namespace halvo::session
