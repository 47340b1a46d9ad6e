// The client of the simulated DSP driver's control device (\\.\AdspsimControl): configures the
// driver and reads its state, the module dump and the request journal. Windows only.
//
// Every call is one synchronous I/O control request and reports a Win32 error number (0 =
// success). Calls on one object must not overlap; separate objects are independent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "adspsim/driver/adspsim_driver_protocol.h"
#include "adspsim/driver/journal_reader.h"
#include "adspsim/model/dump_reader.h"

namespace adspsim {

class DriverControl {
 public:
  // Opens the control device; IsOpen() is false when no driver serves it (OpenError() says why).
  DriverControl();
  DriverControl(const DriverControl&) = delete;
  DriverControl& operator=(const DriverControl&) = delete;
  ~DriverControl();

  [[nodiscard]] bool IsOpen() const;
  [[nodiscard]] uint32_t OpenError() const { return m_dwOpenError; }

  // A fresh module state and journal, then the interfaces as the options say.
  [[nodiscard]] uint32_t Restart(const adspsim_driver_options& options);
  // Publishes or removes interfaces; the module keeps its state.
  [[nodiscard]] uint32_t SetInterfaces(const adspsim_driver_interfaces& interfaces);
  [[nodiscard]] uint32_t Info(adspsim_driver_info* info);
  // The state dump as the driver writes it (adspsim_model_dump).
  [[nodiscard]] uint32_t DumpText(std::string* text);
  // The dump, parsed; nullopt when the request failed or the text is no dump.
  [[nodiscard]] std::optional<SimulatorState> State();
  // The journal's entries from `firstSequence` on, as many as one answer holds.
  [[nodiscard]] uint32_t ReadJournal(uint32_t firstSequence, JournalPage* page);

 private:
  [[nodiscard]] uint32_t Call(uint32_t code, const void* input, uint32_t inputBytes, void* output,
                              uint32_t outputBytes, uint32_t* answered);

  void* m_hControl;  // HANDLE
  uint32_t m_dwOpenError = 0;
};

}  // namespace adspsim
