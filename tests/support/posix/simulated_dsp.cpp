#include "support/simulated_dsp.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/posix/simulator_process.h"

namespace halvo::testing {

struct SimulatedDsp::Host {
  std::unique_ptr<adspsim::testing::SimulatorProcess> process;
  std::unique_ptr<adspsim::testing::ScopedDeviceRoot> root;
};

SimulatedDsp::SimulatedDsp() : m_pHost(std::make_unique<Host>()) {}

SimulatedDsp::~SimulatedDsp() = default;

void SimulatedDsp::Start(const std::vector<std::string>& options) {
  m_pHost->root.reset();
  m_pHost->process.reset();
  m_pHost->process = std::make_unique<adspsim::testing::SimulatorProcess>(options);
  ASSERT_TRUE(m_pHost->process->Running()) << m_pHost->process->StartError();
  m_pHost->root = std::make_unique<adspsim::testing::ScopedDeviceRoot>(m_pHost->process->Root());
}

adspsim::SimulatorState SimulatedDsp::State() {
  std::optional<adspsim::SimulatorState> state;
  if (m_pHost->process) state = m_pHost->process->State();
  if (!state) {
    ADD_FAILURE() << "the daemon's state dump could not be read";
    return {};
  }
  return *state;
}

adspsim::ModuleState SimulatedDsp::Module(uint32_t id) {
  const adspsim::SimulatorState state = State();
  const adspsim::ModuleState* module = state.Module(id);
  if (module == nullptr) {
    ADD_FAILURE() << "the dump has no module " << id;
    return {};
  }
  return *module;
}

}  // namespace halvo::testing
