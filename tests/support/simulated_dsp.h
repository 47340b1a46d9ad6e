// The simulated DSP a test talks to through the real system calls, on either host. Natively the DSP
// is a private adspsim daemon on a fresh device root, which the device channel of this process (and
// so the library loaded into it) is pointed at; under Wine it is the driver adspsim.sys of the
// device prefix, restarted with a fresh module. One header, a body per host
// (posix/simulated_dsp.cpp, win32/simulated_dsp.cpp), so that a test of what both hosts must do is
// written once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adspsim/model/dump_reader.h"

namespace halvo::testing {

class SimulatedDsp {
 public:
  SimulatedDsp();
  ~SimulatedDsp();
  SimulatedDsp(const SimulatedDsp&) = delete;
  SimulatedDsp& operator=(const SimulatedDsp&) = delete;

  // A fresh DSP with `options`, the words of the daemon's command line ("--disabled",
  // "--fail 14=31", "--interfaces 2", ...), which the driver takes alike. Fails the test when it
  // does not start.
  void Start(const std::vector<std::string>& options = {});

  // The DSP's state dump, parsed (an empty state after a failure, which fails the test).
  adspsim::SimulatorState State();
  // One module of the dump (an empty module when it is absent, which fails the test).
  adspsim::ModuleState Module(uint32_t id);

 private:
  struct Host;
  std::unique_ptr<Host> m_pHost;
};

}  // namespace halvo::testing
