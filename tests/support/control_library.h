// The control library loaded by file name, its exports looked up by name, as a host loads it.
#pragma once

#include <string>

#include "OrvasonicIntelHaswell.h"
#include "os/dynamic_library.h"

namespace halvo::testing {

class ControlLibrary {
 public:
  explicit ControlLibrary(const std::string& path);
  [[nodiscard]] bool IsLoaded() const { return m_Library.IsLoaded(); }

  HalvoFX_InitializeFn Initialize = nullptr;
  HalvoFX_UninitializeFn Uninitialize = nullptr;
  HalvoFX_IsConnectionActiveFn IsConnectionActive = nullptr;
  HalvoFX_SetParameterFn SetParameter = nullptr;
  HalvoFX_GetParameterFn GetParameter = nullptr;
  LoadParametersFromFileFn LoadParametersFromFile = nullptr;

 private:
  os::DynamicLibrary m_Library;
};

// The library of this build, loaded once per program: natively from the build's path, under Wine
// the DLL beside the test program (every program and DLL of the Windows build shares one folder).
ControlLibrary& LoadedControlLibrary();

}  // namespace halvo::testing
