// The control library as the shell hosts it: loaded by its full path, with one control handle
// opened through the library's own HalvoFX_Initialize and used through HalvoFX_SetParameter.
#pragma once

#include <cstdint>
#include <memory>

#include "os/dynamic_library.h"

namespace halvo::shell {

class ControlModule {
 public:
  // Loads the library at fullPath (absolute; a relative path is refused, never searched for),
  // finds its HalvoFX_Initialize, HalvoFX_SetParameter and HalvoFX_Uninitialize and opens one
  // handle. Null when any step fails; nothing is then held.
  [[nodiscard]] static std::unique_ptr<ControlModule> Open(const char* fullPath);

  // Closes the handle, then releases the library.
  ~ControlModule();
  ControlModule(const ControlModule&) = delete;
  ControlModule& operator=(const ControlModule&) = delete;

  // The library's HalvoFX_SetParameter on the handle: true when it took the change (answered
  // non-zero).
  [[nodiscard]] bool SetParameter(uint32_t id, double value) const;

 private:
  ControlModule() = default;

  os::DynamicLibrary m_Library;
  void* m_pHandle = nullptr;
  os::ProcAddress m_SetParameter = nullptr;
  os::ProcAddress m_Uninitialize = nullptr;
};

}  // namespace halvo::shell
