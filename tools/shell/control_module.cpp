#include "control_module.h"

#include <new>

#include "OrvasonicIntelHaswell.h"

namespace halvo::shell {
namespace {

// Labels the handle's trace lines in the control library, so that a reader of the trace can tell
// the shell's handle from the host's.
constexpr char kClientName[] = "OrvasonicAPOShell64";

}  // namespace

std::unique_ptr<ControlModule> ControlModule::Open(const char* fullPath) {
  std::unique_ptr<ControlModule> module(new (std::nothrow) ControlModule());
  if (!module) return nullptr;
  module->m_Library = os::DynamicLibrary::LoadFromPath(fullPath);
  const os::DynamicLibrary& library = module->m_Library;
  const auto initialize = library.FindFunction<HalvoFX_InitializeFn>("HalvoFX_Initialize");
  module->m_SetParameter = library.FindSymbol("HalvoFX_SetParameter");
  module->m_Uninitialize = library.FindSymbol("HalvoFX_Uninitialize");
  if (initialize == nullptr || module->m_SetParameter == nullptr ||
      module->m_Uninitialize == nullptr) {
    return nullptr;
  }
  module->m_pHandle = initialize(kClientName, 0, nullptr);
  if (module->m_pHandle == nullptr) return nullptr;
  return module;
}

ControlModule::~ControlModule() {
  if (m_pHandle != nullptr) {
    static_cast<void>(reinterpret_cast<HalvoFX_UninitializeFn>(m_Uninitialize)(m_pHandle));
  }
}

bool ControlModule::SetParameter(uint32_t id, double value) const {
  return reinterpret_cast<HalvoFX_SetParameterFn>(m_SetParameter)(m_pHandle, id, value) != 0;
}

}  // namespace halvo::shell
