/*
 * Passes each call on to one wine_device::Driver, kept in Host so that the class can hold it
 * through a pointer.
 */
#include "support/simulated_dsp.h"

#include "support/win32/wine_device.h"

namespace halvo::testing {

struct SimulatedDsp::Host {
  wine_device::Driver driver;
};

SimulatedDsp::SimulatedDsp() : m_pHost(std::make_unique<Host>()) {}

// Defaulted here because unique_ptr needs the complete Host to delete it.
SimulatedDsp::~SimulatedDsp() = default;

void SimulatedDsp::Start(const std::vector<std::string>& options) {
  m_pHost->driver.Restart(options);
}

adspsim::SimulatorState SimulatedDsp::State() {
  return m_pHost->driver.State();
}

adspsim::ModuleState SimulatedDsp::Module(uint32_t id) {
  return m_pHost->driver.Module(id);
}

}  // namespace halvo::testing
